// The program password: the live check of the password dialog and the
// start-up check that ends the program.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "crypto/md5.h"
#include "desktop/common/message_dialog.h"
#include "desktop/settings/password_digest.h"
#include "desktop/settings/program_password_dialog.h"
#include "desktop/settings/settings_dialog.h"
#include "platform/qt/registry_store.h"
#include "system_skips.h"
#include "window_parts.h"
#include "windows_test_support.h"

using quillock::ProgramPasswordDialog;
using quillock::SettingsDialog;
using test_support::PartOf;
using windows_test::ModalAnswerer;
using windows_test::TempConfigHome;

namespace {

// MD5 of the text's 8-bit characters, all 16 bytes.
std::string DigestOf(const QString& text) {
  quillock::Md5 md5;
  char digest[16];
  md5.BeginDigest();
  md5.AddText(text.toStdString());
  md5.FinishDigest(digest);
  return std::string(digest, sizeof digest);
}

// The program's two windows as the program entry creates them, on a fresh
// store holding the given digest value (none when empty) and option.
struct Program {
  TempConfigHome home;
  quillock::MessageDialog messages;
  std::unique_ptr<SettingsDialog> settings;
  std::unique_ptr<ProgramPasswordDialog> dialog;

  Program(const std::string& storedDigest, bool ask) {
    if (!storedDigest.empty()) quillock::writeStoredDigest(storedDigest);
    quillock::platform::RegistryStore().WriteString(
        quillock::programKeyName() + QStringLiteral("\\Settings"), QStringLiteral("AskForPassword_Checked"),
        ask ? QStringLiteral("True") : QStringLiteral("False"));
    settings = std::make_unique<SettingsDialog>(messages);
    dialog = std::make_unique<ProgramPasswordDialog>(*settings);
  }

  QLineEdit* Password() const { return PartOf<QLineEdit>(dialog.get(), "Password"); }
  QPushButton* OkButton() const { return PartOf<QPushButton>(dialog.get(), "OKBtn"); }
  QPushButton* CancelButton() const { return PartOf<QPushButton>(dialog.get(), "CancelBtn"); }

  // The two states of the dialog: the refusal picture with OK disabled, or
  // the acceptance picture with OK enabled.
  bool Accepted() const { return OkButton()->isEnabled() && !Shown("ImgNo") && Shown("imgOk"); }
  bool Refused() const { return !OkButton()->isEnabled() && Shown("ImgNo") && !Shown("imgOk"); }

 private:
  bool Shown(const char* picture) const { return PartOf<QLabel>(dialog.get(), picture)->isVisibleTo(dialog.get()); }
};

// The n-th text "t<i>" whose digest holds its first zero byte at position
// at: one in 256 digests begins with a zero byte, and an earlier version
// stored only what came before it.
QString TextWithFirstZeroAt(std::size_t at, int n = 0) {
  for (int i = 0;; ++i) {
    const QString text = QStringLiteral("t%1").arg(i);
    if (DigestOf(text).find('\0') == at && n-- == 0) return text;
  }
}

}  // namespace

class SettingsPasswordTest : public QObject {
  Q_OBJECT

 private slots:
  void liveCheckFollowsEveryKeystroke() {
    Program program(DigestOf(QStringLiteral("open")), true);
    program.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(program.dialog.get()));
    QVERIFY(program.Refused());
    QCOMPARE(program.Password()->echoMode(), QLineEdit::Password);

    QTest::keyClicks(program.Password(), QStringLiteral("ope"));
    QVERIFY(program.Refused());
    QTest::keyClick(program.Password(), Qt::Key_N);
    QVERIFY(program.Accepted());
    QTest::keyClick(program.Password(), Qt::Key_X);
    QVERIFY(program.Refused());
    // Enter with OK disabled does nothing.
    QTest::keyClick(program.Password(), Qt::Key_Return);
    QVERIFY(program.dialog->isVisible());
    QTest::keyClick(program.Password(), Qt::Key_Backspace);
    QVERIFY(program.Accepted());
    QTest::keyClick(program.Password(), Qt::Key_Return);
    QVERIFY(!program.dialog->isVisible());
    QCOMPARE(program.dialog->result(), int(QDialog::Accepted));
  }

  // With the option off the live check does nothing, so OK never comes on.
  void optionOffChecksNothing() {
    Program program(DigestOf(QStringLiteral("open")), false);
    program.Password()->setText(QStringLiteral("open"));
    QVERIFY(program.Refused());
  }

  // A stored digest that is no 8-bit text (damaged outside the program)
  // matches no password: the store is read, the value refused.
  void damagedDigestMatchesNothing() {
    Program program(std::string(), true);
    const QString damaged = QString(QChar(0x0100)).repeated(16);
    quillock::platform::RegistryStore().WriteString(quillock::passwordKeyPath(), QStringLiteral("1"), damaged);
    program.Password()->setText(QStringLiteral("open"));
    QVERIFY(program.Refused());
    QVERIFY(!program.dialog->passwordMatches());
  }

  // A store that cannot be read matches no password.
  void unreadableDigestMatchesNothing() {
    QUILLOCK_SETTINGS_FILE_ONLY();
    Program program(DigestOf(QStringLiteral("open")), true);
    QVERIFY(windows_test::WriteFile(program.home.RegistryFile(), "not a store"));
    program.Password()->setText(QStringLiteral("open"));
    QVERIFY(program.Refused());
    QVERIFY(!program.dialog->passwordMatches());
  }

  // Every byte of the digest counts, those after a zero byte too; a value
  // an earlier version cut before the digest's first zero byte still opens
  // with its own password.
  void liveCheckMatchesTheStoredDigest_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    const QString zeroFirst = TextWithFirstZeroAt(0);
    const QString zeroInside = TextWithFirstZeroAt(5);
    const QByteArray cutByEarlierVersion = QByteArray::fromStdString(DigestOf(zeroInside)).left(5);
    QTest::newRow("digest starting with zero, its password")
        << QByteArray::fromStdString(DigestOf(zeroFirst)) << zeroFirst << true;
    QTest::newRow("digest starting with zero, another such text")
        << QByteArray::fromStdString(DigestOf(zeroFirst)) << TextWithFirstZeroAt(0, 1) << false;
    QTest::newRow("zero inside the digest, its password")
        << QByteArray::fromStdString(DigestOf(zeroInside)) << zeroInside << true;
    QTest::newRow("zero inside the digest, another text with a zero there")
        << QByteArray::fromStdString(DigestOf(zeroInside)) << TextWithFirstZeroAt(5, 1) << false;
    QTest::newRow("cut by an earlier version, its password") << cutByEarlierVersion << zeroInside << true;
    QTest::newRow("cut by an earlier version, another text") << cutByEarlierVersion << "pw" << false;
  }
  void liveCheckMatchesTheStoredDigest() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    Program program(stored.toStdString(), true);
    QCOMPARE(QByteArray::fromStdString(quillock::readStoredDigest()), stored);
    program.Password()->setText(typed);
    QCOMPARE(program.Accepted(), accepted);
    QCOMPARE(program.Refused(), !accepted);
  }

  // A password whose digest begins with a zero byte, set in the settings
  // dialog, is kept whole: the dialog shows it as set and no other text opens.
  void passwordWithZeroFirstDigestProtects() {
    Program program(std::string(), true);
    const QString password = TextWithFirstZeroAt(0);
    program.settings->savePasswordDigest(password, true);
    QCOMPARE(QByteArray::fromStdString(quillock::readStoredDigest()).toHex(),
             QByteArray::fromStdString(DigestOf(password)).toHex());

    program.settings->show();
    QVERIFY(QTest::qWaitForWindowExposed(program.settings.get()));
    QCOMPARE(PartOf<QLineEdit>(program.settings.get(), "edPass")->text(), quillock::kEnteredPlaceholder);
    PartOf<QPushButton>(program.settings.get(), "btnCancel")->click();

    program.Password()->setText(TextWithFirstZeroAt(0, 1));
    QVERIFY(program.Refused());
    program.Password()->setText(password);
    QVERIFY(program.Accepted());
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
        << "" << true << TextWithFirstZeroAt(0) << "OK" << true;
  }
  void startUpCheck() {
    QFETCH(QString, stored);
    QFETCH(bool, ask);
    QFETCH(QString, typed);
    QFETCH(QString, closeBy);
    QFETCH(bool, goesOn);
    Program program(stored.isEmpty() ? std::string() : DigestOf(stored), ask);
    ModalAnswerer answerer;
    if (!closeBy.isEmpty()) {
      answerer.Next([&](QWidget* modal) {
        QCOMPARE(modal, program.dialog.get());
        QTest::keyClicks(program.Password(), typed);
        if (closeBy == QLatin1String("OK")) {
          QVERIFY(program.OkButton()->isEnabled());
          program.OkButton()->click();
        } else if (closeBy == QLatin1String("Cancel")) {
          program.CancelButton()->click();
        } else if (closeBy == QLatin1String("Esc")) {
          QTest::keyClick(program.dialog.get(), Qt::Key_Escape);
        } else {
          program.dialog->close();
        }
      });
    }
    QCOMPARE(program.dialog->startUpCheck(), goesOn);
    QCOMPARE(answerer.Answered(), closeBy.isEmpty() ? 0 : 1);
    QVERIFY(!program.dialog->isVisible());
  }

  // The check reads the digest again after OK: one changed meanwhile ends the program.
  void digestIsReadAgainAfterOk() {
    Program program(DigestOf(QStringLiteral("pw")), true);
    ModalAnswerer answerer;
    answerer.Next([&](QWidget*) {
      QTest::keyClicks(program.Password(), QStringLiteral("pw"));
      QVERIFY(program.OkButton()->isEnabled());
      quillock::Md5 md5;
      quillock::writeStoredDigest(quillock::programPasswordDigest(md5, QStringLiteral("other")));
      program.OkButton()->click();
    });
    QVERIFY(!program.dialog->startUpCheck());
  }
};

QTEST_MAIN(SettingsPasswordTest)
#include "settings_password_test.moc"
