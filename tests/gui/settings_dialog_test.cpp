// The settings dialog: options that survive a restart, Cancel and Esc, the
// password checks on every way out but Cancel, and the "<entered>" placeholder.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "crypto/md5.h"
#include "platform/qt/registry_store.h"
#include "desktop/settings/settings_dialog.h"
#include "desktop/settings/password_digest.h"
#include "windows_test_support.h"
#include "system_skips.h"

using quillock::kEnteredPlaceholder;
using quillock::SettingsDialog;
using windows_test::MessageRecorder;
using windows_test::TempConfigHome;

namespace {

const QString kBlank = QStringLiteral("The Password can't be blank!");
const QString kMismatch = QStringLiteral("The password and confirmation password do not match.");

std::string DigestOf(const QString& text) {
  quillock::TMD5 md5;
  return quillock::ProgramPasswordDigest(md5, text);
}

QList<bool> Checks(const SettingsDialog& s) {
  return {s.KeepDate->isChecked(),      s.MarkHidden->isChecked(),     s.EncDirs->isChecked(),
          s.ShowPasswords->isChecked(), s.ClearPasswords->isChecked(), s.AskForPassword->isChecked()};
}

void SetChecks(SettingsDialog& s, const QList<bool>& checks) {
  QCheckBox* boxes[] = {s.KeepDate, s.MarkHidden, s.EncDirs, s.ShowPasswords, s.ClearPasswords, s.AskForPassword};
  for (int i = 0; i < 6; ++i) boxes[i]->setChecked(checks[i]);
}

// The stored values of the dialog's options, "(none)" for a missing one.
QStringList StoredOptions(const QStringList& names) {
  const QString key = QStringLiteral("Software\\settings_dialog_test\\Settings");
  QStringList values;
  for (const QString& name : names)
    values << quillock::platform::RegistryStore().ReadString(key, name).value_or(QStringLiteral("(none)"));
  return values;
}

// A dialog on a fresh store, its message box recorded.
struct Fixture {
  TempConfigHome home;
  MessageRecorder messages;
  std::unique_ptr<SettingsDialog> dialog;

  Fixture() { Recreate(); }
  void Recreate() {
    dialog.reset();
    dialog = std::make_unique<SettingsDialog>();
    dialog->showMessageBox = messages.Hook();
  }
  void Show() {
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
  }
  // Stores a program password the way the dialog does.
  void StorePassword(const QString& password) {
    Show();
    dialog->AskForPassword->setChecked(true);
    dialog->edPass->setText(password);
    dialog->edPass2->setText(password);
    dialog->btnOK->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(quillock::ReadStoredDigest(), DigestOf(password));
  }
};

}  // namespace

class SettingsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    quillock::platform::SetRegistryErrorReporter([](const QString& m) { QFAIL(qPrintable(m)); });
  }

  void optionsSurviveARestart() {
    Fixture f;
    QCOMPARE(Checks(*f.dialog), QList<bool>(6, false));
    const QList<bool> chosen{true, false, true, false, true, false};
    f.Show();
    SetChecks(*f.dialog, chosen);
    f.dialog->btnOK->click();
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(StoredOptions({"FormVersion", "KeepDate_Checked", "MarkHidden_Checked", "EncDirs_Checked",
                            "ShowPasswords_Checked", "ClearPasswords_Checked", "AskForPassword_Checked"}),
             (QStringList{"0", "True", "False", "True", "False", "True", "False"}));
#ifndef Q_OS_WIN
    // The settings file keeps them in the order the program writes them.
    QVERIFY(f.home.RegistryText().contains(
        "[Software\\settings_dialog_test\\Settings]\nFormVersion=0\nKeepDate_Checked=True\n"
        "MarkHidden_Checked=False\nEncDirs_Checked=True\nShowPasswords_Checked=False\n"
        "ClearPasswords_Checked=True\nAskForPassword_Checked=False\n"));
#endif

    // A new run: creating the dialog restores the options before it is shown.
    f.Recreate();
    QCOMPARE(Checks(*f.dialog), chosen);

    // Each show restores again, so the store's values win over the boxes.
    quillock::platform::RegistryStore().WriteString(QStringLiteral("Software\\settings_dialog_test\\Settings"),
                                                    QStringLiteral("MarkHidden_Checked"), QStringLiteral("True"));
    f.Show();
    QVERIFY(f.dialog->MarkHidden->isChecked());
  }

  // The key strength sits beside the options: moderate until chosen, kept
  // under "KeyStrength", put back by Cancel, and an unknown stored value
  // reads as moderate.
  void keyStrengthIsKeptBesideTheOptions() {
    Fixture f;
    QCOMPARE(f.dialog->KeyStrengthIndex(), 1);
    QCOMPARE(f.dialog->cmbKeyStrength->count(), 3);
    f.Show();
    f.dialog->cmbKeyStrength->setCurrentIndex(2);
    f.dialog->btnOK->click();
    QCOMPARE(StoredOptions({"AskForPassword_Checked", "KeyStrength"}), (QStringList{"False", "2"}));
#ifndef Q_OS_WIN
    QVERIFY(f.home.RegistryText().contains("AskForPassword_Checked=False\nKeyStrength=2\n"));
#endif
    f.Recreate();
    QCOMPARE(f.dialog->KeyStrengthIndex(), 2);

    f.Show();
    f.dialog->cmbKeyStrength->setCurrentIndex(0);
    f.dialog->btnCancel->click();
    QCOMPARE(f.dialog->KeyStrengthIndex(), 2);

    quillock::platform::RegistryStore().WriteString(QStringLiteral("Software\\settings_dialog_test\\Settings"),
                                                    QStringLiteral("KeyStrength"), QStringLiteral("7"));
    f.Recreate();
    QCOMPARE(f.dialog->KeyStrengthIndex(), 1);
  }

  void showStartsOnMainWithEditsFollowingTheOption() {
    Fixture f;
    f.dialog->PG->setCurrentIndex(1);
    f.Show();
    QCOMPARE(f.dialog->PG->currentWidget(), f.dialog->TabSheet1);
    QVERIFY(!f.dialog->edPass->isEnabled());
    QVERIFY(!f.dialog->edPass2->isEnabled());
    f.dialog->AskForPassword->click();
    QVERIFY(f.dialog->edPass->isEnabled());
    QVERIFY(f.dialog->edPass2->isEnabled());
    QCOMPARE(f.dialog->edPass->echoMode(), QLineEdit::Password);
    f.dialog->ShowPasswords->setChecked(true);
    QCOMPARE(f.dialog->edPass2->echoMode(), QLineEdit::Password);
  }

  // Cancel and Esc put back every box and both edits as they were shown, and
  // the store then keeps those states.
  void cancelRestoresTheShownState_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Esc") << true;
  }
  void cancelRestoresTheShownState() {
    QFETCH(bool, byEscape);
    Fixture f;
    f.StorePassword(QStringLiteral("old secret"));
    const QList<bool> shown{false, true, false, true, false, true};
    SetChecks(*f.dialog, shown);
    f.dialog->Store().Save();
    f.Show();
    QCOMPARE(f.dialog->edPass->text(), kEnteredPlaceholder);

    SetChecks(*f.dialog, {true, false, true, false, true, false});
    f.dialog->edPass->setText(QStringLiteral("x"));
    f.dialog->edPass2->setText(QStringLiteral("y"));
    if (byEscape) {
      QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
    } else {
      f.dialog->btnCancel->click();
    }
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(Checks(*f.dialog), shown);
    QCOMPARE(f.dialog->edPass->text(), kEnteredPlaceholder);
    QCOMPARE(f.dialog->edPass2->text(), kEnteredPlaceholder);
    QVERIFY(f.messages.calls.empty());
    QCOMPARE(quillock::ReadStoredDigest(), DigestOf(QStringLiteral("old secret")));
    f.Recreate();
    QCOMPARE(Checks(*f.dialog), shown);
  }

  // With "Ask for program password" on, OK and the title-bar button both run
  // the password checks; only Cancel leaves without them. "<entered>" is a
  // password only while a digest is stored.
  void everyWayOutButCancelChecksThePassword_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("digestStored");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("pass2");
    QTest::addColumn<QString>("message");  // empty: the dialog closes
    for (const char* route : {"OK", "title bar"}) {
      const QString r = QLatin1String(route);
      QTest::addRow("%s, blank", route) << r << false << "" << "" << kBlank;
      QTest::addRow("%s, unconfirmed", route) << r << false << "abc" << "abd" << kMismatch;
      QTest::addRow("%s, confirmation only", route) << r << false << "" << "abc" << kBlank;
      QTest::addRow("%s, <entered> without a digest", route)
          << r << false << kEnteredPlaceholder << kEnteredPlaceholder << kBlank;
      QTest::addRow("%s, <entered> with a digest", route)
          << r << true << kEnteredPlaceholder << kEnteredPlaceholder << QString();
      QTest::addRow("%s, <entered> unconfirmed", route) << r << true << kEnteredPlaceholder << "abc" << kMismatch;
      QTest::addRow("%s, new password", route) << r << false << "new one" << "new one" << QString();
    }
  }
  void everyWayOutButCancelChecksThePassword() {
    QFETCH(QString, route);
    QFETCH(bool, digestStored);
    QFETCH(QString, pass);
    QFETCH(QString, pass2);
    QFETCH(QString, message);
    Fixture f;
    if (digestStored) f.StorePassword(QStringLiteral("stored"));
    const std::string before = quillock::ReadStoredDigest();
    f.Show();
    const QByteArray storeBefore = f.home.RegistryText();
    const bool askShown = f.dialog->AskForPassword->isChecked();
    f.dialog->PG->setCurrentWidget(f.dialog->TabSheet2);
    f.dialog->AskForPassword->setChecked(true);
    f.dialog->edPass->setText(pass);
    f.dialog->edPass2->setText(pass2);
    f.dialog->btnCancel->setFocus();
    if (route == QLatin1String("OK")) {
      f.dialog->btnOK->click();
    } else {
      f.dialog->close();
    }

    if (message.isEmpty()) {
      QVERIFY(f.messages.calls.empty());
      QVERIFY(!f.dialog->isVisible());
      const std::string expected = pass == kEnteredPlaceholder ? before : DigestOf(pass);
      QCOMPARE(quillock::ReadStoredDigest(), expected);
      QCOMPARE(f.home.RegistryText().contains("AskForPassword_Checked=True"), true);
      return;
    }
    QCOMPARE(f.messages.calls.size(), std::size_t(1));
    QCOMPARE(f.messages.calls[0].text, message);
    QCOMPARE(f.messages.calls[0].kind, 2);     // Information
    QCOMPARE(f.messages.calls[0].buttons, 4);  // OK
    QCOMPARE(f.messages.shown, QStringList{message});
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(f.dialog->focusWidget(), f.dialog->edPass);
    QCOMPARE(f.home.RegistryText(), storeBefore);

    // Cancel still leaves, and nothing of the refused state is kept.
    f.dialog->btnCancel->click();
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(f.dialog->AskForPassword->isChecked(), askShown);
    QCOMPARE(quillock::ReadStoredDigest(), before);
  }

  void placeholderKeepsOrClearsTheDigest() {
    Fixture f;
    f.StorePassword(QStringLiteral("first"));

    // Typed as a password, "<entered>" leaves the stored digest alone.
    f.Show();
    f.dialog->edPass->setText(QStringLiteral("<entered>"));
    f.dialog->edPass2->setText(QStringLiteral("<entered>"));
    f.dialog->btnOK->click();
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(quillock::ReadStoredDigest(), DigestOf(QStringLiteral("first")));

    // Switching the option off and pressing OK clears the digest.
    f.Show();
    f.dialog->AskForPassword->setChecked(false);
    f.dialog->btnOK->click();
    QCOMPARE(quillock::ReadStoredDigest(), std::string());
    QCOMPARE(quillock::platform::RegistryStore().ReadString(quillock::PasswordKeyPath(), QStringLiteral("1")),
             std::optional<QString>(QString()));

    // The edits still say "<entered>" from before; with no digest stored it
    // is no password, so switching the option on again cannot close with it.
    f.Show();
    QCOMPARE(f.dialog->edPass->text(), kEnteredPlaceholder);
    f.dialog->AskForPassword->setChecked(true);
    f.dialog->btnOK->click();
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(f.messages.calls.size(), std::size_t(1));
    QCOMPARE(f.messages.calls[0].text, kBlank);
    f.dialog->edPass->setText(QStringLiteral("second"));
    f.dialog->edPass2->setText(QStringLiteral("second"));
    f.dialog->btnOK->click();
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(quillock::ReadStoredDigest(), DigestOf(QStringLiteral("second")));
  }

  // The option off closes without any check and clears the digest, whatever
  // the edits hold.
  void optionOffNeedsNoPassword() {
    Fixture f;
    f.StorePassword(QStringLiteral("pw"));
    f.Show();
    f.dialog->AskForPassword->setChecked(false);
    f.dialog->edPass->setText(QStringLiteral("a"));
    f.dialog->edPass2->setText(QStringLiteral("b"));
    f.dialog->close();
    QVERIFY(!f.dialog->isVisible());
    QVERIFY(f.messages.calls.empty());
    QCOMPARE(quillock::ReadStoredDigest(), std::string());
  }

  // The digest is MD5 of the 8-bit text, cut before its first zero byte, and
  // its 8-bit characters come back exactly from the store.
  void digestIsKeptExactly() {
    Fixture f;
    const QString password = QStringLiteral("Grüße");  // fits Windows-1252
    f.StorePassword(password);
    const std::string digest = quillock::ReadStoredDigest();
    QCOMPARE(QByteArray::fromStdString(digest).toHex(),
             QByteArray::fromStdString(DigestOf(password)).toHex());
    QCOMPARE(digest.size(), std::size_t(16));
    // MD5 of "Gr\xFC\xDF" "e", the Windows-1252 bytes of the text.
    quillock::TMD5 md5;
    unsigned char expected[16];
    md5.BeginDigest();
    md5.AddBytes("Gr\xFC\xDF" "e", 5);
    md5.FinishDigest(expected);
    QCOMPARE(QByteArray::fromStdString(digest), QByteArray(reinterpret_cast<char*>(expected), 16));
  }
};

QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
