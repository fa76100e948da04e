// The program password: the live check of the password dialog and the
// start-up check that ends the program.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "crypto/md5.h"
#include "platform/qt/registry_store.h"
#include "settings/program_password_dialog.h"
#include "settings/settings_dialog.h"
#include "settings/password_digest.h"
#include "windows_test_support.h"

using quillock::frmPasswordDlg;
using quillock::frmSettings;
using quillock::ProgramPasswordCheck;
using quillock::ProgramPasswordDialog;
using quillock::SettingsDialog;
using windows_test::ModalAnswerer;
using windows_test::TempConfigHome;

namespace {

// The program's two windows as the program entry creates them, on a fresh
// store holding the given password (none when empty) and option.
struct Program {
  TempConfigHome home;
  Program(const QString& password, bool ask) {
    if (!password.isEmpty()) {
      quillock::TMD5 md5;
      quillock::WriteStoredDigest(quillock::ProgramPasswordDigest(md5, password));
    }
    quillock::platform::RegistryStore().WriteString(
        quillock::ProgramKeyName() + QStringLiteral("\\Settings"), QStringLiteral("AskForPassword_Checked"),
        ask ? QStringLiteral("True") : QStringLiteral("False"));
    frmSettings = new SettingsDialog;
    frmPasswordDlg = new ProgramPasswordDialog;
  }
  ~Program() {
    delete frmPasswordDlg;
    delete frmSettings;
  }
};

bool Accepted() {
  return frmPasswordDlg->OKBtn->isEnabled() && !frmPasswordDlg->ImgNo->isVisibleTo(frmPasswordDlg) &&
         frmPasswordDlg->imgOk->isVisibleTo(frmPasswordDlg);
}

bool Refused() {
  return !frmPasswordDlg->OKBtn->isEnabled() && frmPasswordDlg->ImgNo->isVisibleTo(frmPasswordDlg) &&
         !frmPasswordDlg->imgOk->isVisibleTo(frmPasswordDlg);
}

// A text whose digest begins with a zero byte, and so reads as no digest at all.
QString TextWithEmptyDigest() {
  quillock::TMD5 md5;
  for (int i = 0;; ++i) {
    const QString text = QStringLiteral("t%1").arg(i);
    if (quillock::ProgramPasswordDigest(md5, text).empty()) return text;
  }
}

}  // namespace

class SettingsPasswordTest : public QObject {
  Q_OBJECT

 private slots:
  void liveCheckFollowsEveryKeystroke() {
    Program program(QStringLiteral("open"), true);
    frmPasswordDlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmPasswordDlg));
    QVERIFY(Refused());
    QCOMPARE(frmPasswordDlg->Password->echoMode(), QLineEdit::Password);

    QTest::keyClicks(frmPasswordDlg->Password, QStringLiteral("ope"));
    QVERIFY(Refused());
    QTest::keyClick(frmPasswordDlg->Password, Qt::Key_N);
    QVERIFY(Accepted());
    QTest::keyClick(frmPasswordDlg->Password, Qt::Key_X);
    QVERIFY(Refused());
    // Enter with OK disabled does nothing.
    QTest::keyClick(frmPasswordDlg->Password, Qt::Key_Return);
    QVERIFY(frmPasswordDlg->isVisible());
    QTest::keyClick(frmPasswordDlg->Password, Qt::Key_Backspace);
    QVERIFY(Accepted());
    QTest::keyClick(frmPasswordDlg->Password, Qt::Key_Return);
    QVERIFY(!frmPasswordDlg->isVisible());
    QCOMPARE(frmPasswordDlg->result(), int(QDialog::Accepted));
  }

  // With the option off the live check does nothing, so OK never comes on.
  void optionOffChecksNothing() {
    Program program(QStringLiteral("open"), false);
    frmPasswordDlg->Password->setText(QStringLiteral("open"));
    QVERIFY(Refused());
  }

  // A store that cannot be read matches no password.
  void unreadableDigestMatchesNothing() {
    Program program(QStringLiteral("open"), true);
    QVERIFY(windows_test::WriteFile(program.home.RegistryFile(), "not a store"));
    frmPasswordDlg->Password->setText(QStringLiteral("open"));
    QVERIFY(Refused());
    QVERIFY(!frmPasswordDlg->PasswordMatches());
  }

  // The start-up check: true lets the program go on, false ends it.
  void startUpCheck_data() {
    QTest::addColumn<QString>("stored");  // empty: no digest stored
    QTest::addColumn<bool>("ask");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("closeBy");  // OK, Cancel, Esc, title bar; empty: no dialog expected
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("option off: no dialog") << "pw" << false << "" << "" << true;
    QTest::newRow("right password, OK") << "pw" << true << "pw" << "OK" << true;
    QTest::newRow("right password, Cancel") << "pw" << true << "pw" << "Cancel" << false;
    QTest::newRow("right password, Esc") << "pw" << true << "pw" << "Esc" << false;
    QTest::newRow("right password, title bar") << "pw" << true << "pw" << "title bar" << false;
    QTest::newRow("wrong password, Cancel") << "pw" << true << "px" << "Cancel" << false;
    QTest::newRow("nothing stored, any text") << "" << true << "pw" << "Cancel" << false;
    QTest::newRow("nothing stored, digest starting with zero")
        << "" << true << TextWithEmptyDigest() << "OK" << true;
  }
  void startUpCheck() {
    QFETCH(QString, stored);
    QFETCH(bool, ask);
    QFETCH(QString, typed);
    QFETCH(QString, closeBy);
    QFETCH(bool, goesOn);
    Program program(stored, ask);
    ModalAnswerer answerer;
    if (!closeBy.isEmpty()) {
      answerer.Next([&](QWidget* modal) {
        QCOMPARE(modal, frmPasswordDlg);
        QTest::keyClicks(frmPasswordDlg->Password, typed);
        if (closeBy == QLatin1String("OK")) {
          QVERIFY(frmPasswordDlg->OKBtn->isEnabled());
          frmPasswordDlg->OKBtn->click();
        } else if (closeBy == QLatin1String("Cancel")) {
          frmPasswordDlg->CancelBtn->click();
        } else if (closeBy == QLatin1String("Esc")) {
          QTest::keyClick(frmPasswordDlg, Qt::Key_Escape);
        } else {
          frmPasswordDlg->close();
        }
      });
    }
    QCOMPARE(ProgramPasswordCheck(), goesOn);
    QCOMPARE(answerer.Answered(), closeBy.isEmpty() ? 0 : 1);
    QVERIFY(!frmPasswordDlg->isVisible());
  }

  // The check reads the digest again after OK: one changed meanwhile ends the program.
  void digestIsReadAgainAfterOk() {
    Program program(QStringLiteral("pw"), true);
    ModalAnswerer answerer;
    answerer.Next([&](QWidget*) {
      QTest::keyClicks(frmPasswordDlg->Password, QStringLiteral("pw"));
      QVERIFY(frmPasswordDlg->OKBtn->isEnabled());
      quillock::TMD5 md5;
      quillock::WriteStoredDigest(quillock::ProgramPasswordDigest(md5, QStringLiteral("other")));
      frmPasswordDlg->OKBtn->click();
    });
    QVERIFY(!ProgramPasswordCheck());
  }
};

QTEST_MAIN(SettingsPasswordTest)
#include "settings_password_test.moc"
