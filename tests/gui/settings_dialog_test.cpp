// The settings dialog: options that survive a restart, Cancel and Esc, the
// password checks on every way out but Cancel, and the "<entered>" placeholder.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include "crypto/md5.h"
#include "desktop/settings/password_digest.h"
#include "desktop/settings/settings_dialog.h"
#include "jobs/password_strength.h"
#include "platform/qt/registry_store.h"
#include "system_skips.h"
#include "window_parts.h"
#include "windows_test_support.h"

using quillock::kEnteredPlaceholder;
using quillock::MessageButtons;
using quillock::MessageKind;
using quillock::SettingsDialog;
using test_support::PartOf;
using windows_test::MessageRecorder;
using windows_test::TempConfigHome;

namespace {

const QString kBlank = QStringLiteral("The Password can't be blank!");
const QString kMismatch = QStringLiteral("The password and confirmation password do not match.");

std::string DigestOf(const QString& text) {
  quillock::Md5 md5;
  return quillock::programPasswordDigest(md5, text);
}

// The dialog's parts, by the names its options are stored under.
constexpr const char* kOptionBoxes[] = {"KeepDate",      "MarkHidden",     "EncDirs",
                                        "ShowPasswords", "ClearPasswords", "AskForPassword"};

QCheckBox* Box(const SettingsDialog& dialog, const char* name) { return PartOf<QCheckBox>(&dialog, name); }
QLineEdit* Edit(const SettingsDialog& dialog, const char* name) { return PartOf<QLineEdit>(&dialog, name); }
QPushButton* Button(const SettingsDialog& dialog, const char* name) { return PartOf<QPushButton>(&dialog, name); }
QTabWidget* Pages(const SettingsDialog& dialog) { return PartOf<QTabWidget>(&dialog, "PG"); }
QComboBox* KeyStrengths(const SettingsDialog& dialog) { return PartOf<QComboBox>(&dialog, "cmbKeyStrength"); }

QList<bool> Checks(const SettingsDialog& dialog) {
  QList<bool> checks;
  for (const char* name : kOptionBoxes) checks << Box(dialog, name)->isChecked();
  return checks;
}

void SetChecks(SettingsDialog& dialog, const QList<bool>& checks) {
  for (int i = 0; i < 6; ++i) Box(dialog, kOptionBoxes[i])->setChecked(checks[i]);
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
    dialog = std::make_unique<SettingsDialog>(messages);
  }
  void Show() {
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
  }
  // Stores a program password the way the dialog does.
  void StorePassword(const QString& password) {
    Show();
    Box(*dialog, "AskForPassword")->setChecked(true);
    Edit(*dialog, "edPass")->setText(password);
    Edit(*dialog, "edPass2")->setText(password);
    Button(*dialog, "btnOK")->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(quillock::readStoredDigest(), DigestOf(password));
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
    Button(*f.dialog, "btnOK")->click();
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
    QVERIFY(Box(*f.dialog, "MarkHidden")->isChecked());
  }

  // The key strength sits beside the options: moderate until chosen, kept
  // under "KeyStrength", put back by Cancel, and an unknown stored value
  // reads as moderate. Each is named with the memory and passes the key
  // derivation asks for at that strength.
  void keyStrengthIsKeptBesideTheOptions() {
    Fixture f;
    QCOMPARE(KeyStrengths(*f.dialog)->currentIndex(), 1);
    QCOMPARE(f.dialog->options().keyStrength, quillock::KeyStrength::Moderate);
    QStringList captions;
    for (int index = 0; index < KeyStrengths(*f.dialog)->count(); ++index)
      captions << KeyStrengths(*f.dialog)->itemText(index);
    QCOMPARE(captions, (QStringList{"Interactive (64 MiB, 2 passes)", "Moderate (256 MiB, 3 passes)",
                                    "Sensitive (1 GiB, 4 passes)"}));
    f.Show();
    KeyStrengths(*f.dialog)->setCurrentIndex(2);
    Button(*f.dialog, "btnOK")->click();
    QCOMPARE(f.dialog->options().keyStrength, quillock::KeyStrength::Sensitive);
    QCOMPARE(StoredOptions({"AskForPassword_Checked", "KeyStrength"}), (QStringList{"False", "2"}));
#ifndef Q_OS_WIN
    QVERIFY(f.home.RegistryText().contains("AskForPassword_Checked=False\nKeyStrength=2\n"));
#endif
    f.Recreate();
    QCOMPARE(KeyStrengths(*f.dialog)->currentIndex(), 2);

    f.Show();
    KeyStrengths(*f.dialog)->setCurrentIndex(0);
    Button(*f.dialog, "btnCancel")->click();
    QCOMPARE(KeyStrengths(*f.dialog)->currentIndex(), 2);

    quillock::platform::RegistryStore().WriteString(QStringLiteral("Software\\settings_dialog_test\\Settings"),
                                                    QStringLiteral("KeyStrength"), QStringLiteral("7"));
    f.Recreate();
    QCOMPARE(KeyStrengths(*f.dialog)->currentIndex(), 1);
  }

  // The decryption limit on key derivation sits beside the options: twice
  // the sensitive strength until changed, within its range, explained where
  // it is set, kept under "KdfLimitMemoryMiB" and "KdfLimitPasses", put back
  // by Cancel, and a stored figure out of range keeps the one in force.
  void kdfLimitIsKeptBesideTheOptions() {
    Fixture f;
    auto* memory = PartOf<QSpinBox>(f.dialog.get(), "spnKdfLimitMemory");
    auto* passes = PartOf<QSpinBox>(f.dialog.get(), "spnKdfLimitPasses");
    QCOMPARE(f.dialog->options().kdfLimit(), quillock::aead::DefaultKdfLimit());
    QCOMPARE((QList<int>{memory->value(), memory->minimum(), memory->maximum()}), (QList<int>{2048, 8, 4096}));
    QCOMPARE((QList<int>{passes->value(), passes->minimum(), passes->maximum()}), (QList<int>{8, 1, 64}));
    const QString help = PartOf<QLabel>(f.dialog.get(), "labKdfLimitHelp")->text();
    QVERIFY2(help.contains("8 to 4096 MiB") && help.contains("2 GiB and 8 passes") && help.contains("trust"),
             qPrintable(help));

    f.Show();
    memory->setValue(4096);
    passes->setValue(16);
    Button(*f.dialog, "btnOK")->click();
    QCOMPARE(f.dialog->options().kdfLimit(), *quillock::aead::KdfLimitFrom(4096, 16));
    QCOMPARE(StoredOptions({"KdfLimitMemoryMiB", "KdfLimitPasses"}), (QStringList{"4096", "16"}));
    f.Recreate();
    QCOMPARE(f.dialog->options().kdfLimit(), *quillock::aead::KdfLimitFrom(4096, 16));

    f.Show();
    PartOf<QSpinBox>(f.dialog.get(), "spnKdfLimitPasses")->setValue(2);
    Button(*f.dialog, "btnCancel")->click();
    QCOMPARE(f.dialog->options().kdfLimitPasses, 16u);

    quillock::platform::RegistryStore().WriteString(QStringLiteral("Software\\settings_dialog_test\\Settings"),
                                                    QStringLiteral("KdfLimitPasses"), QStringLiteral("65"));
    f.Recreate();
    QCOMPARE(f.dialog->options().kdfLimitPasses, 8u);
  }

  // The program password gets the same meter as the encryption password;
  // the placeholder of a stored password is not measured.
  void theProgramPasswordHasAStrengthMeter() {
    if (!quillock::PasswordMeterInThisBuild()) QSKIP("this build has no password meter");
    Fixture f;
    f.Show();
    Box(*f.dialog, "AskForPassword")->setChecked(true);
    auto* edit = PartOf<QLineEdit>(f.dialog.get(), "edPass");
    auto* phrase = PartOf<QLabel>(f.dialog.get(), "labStrength");
    QTest::keyClicks(edit, "letmein");
    QVERIFY2(phrase->text().contains("easy to guess"), qPrintable(phrase->text()));
    edit->setText(quillock::kEnteredPlaceholder);
    QVERIFY(phrase->text().isEmpty());
    Button(*f.dialog, "btnCancel")->click();
  }

  // Beside the program password the dialog says what it is: a lock against
  // casual use, kept as an unsalted MD5 digest in an editable file.
  void theProgramPasswordSaysWhatItProtects() {
    Fixture f;
    f.Show();
    Pages(*f.dialog)->setCurrentIndex(1);
    auto* note = PartOf<QLabel>(f.dialog.get(), "labProgramPasswordNote");
    QVERIFY(note->isVisible());
    QVERIFY(note->wordWrap());
    for (const char* said : {"casually", "protects no file", "unsalted MD5", "read or edit"})
      QVERIFY2(note->text().contains(said), said);
    Button(*f.dialog, "btnCancel")->click();
  }

  void showStartsOnMainWithEditsFollowingTheOption() {
    Fixture f;
    Pages(*f.dialog)->setCurrentIndex(1);
    f.Show();
    QCOMPARE(Pages(*f.dialog)->currentWidget(), PartOf<QWidget>(f.dialog.get(), "TabSheet1"));
    QVERIFY(!Edit(*f.dialog, "edPass")->isEnabled());
    QVERIFY(!Edit(*f.dialog, "edPass2")->isEnabled());
    Box(*f.dialog, "AskForPassword")->click();
    QVERIFY(Edit(*f.dialog, "edPass")->isEnabled());
    QVERIFY(Edit(*f.dialog, "edPass2")->isEnabled());
    QCOMPARE(Edit(*f.dialog, "edPass")->echoMode(), QLineEdit::Password);
    Box(*f.dialog, "ShowPasswords")->setChecked(true);
    QCOMPARE(Edit(*f.dialog, "edPass2")->echoMode(), QLineEdit::Password);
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
    f.dialog->store().save();
    f.Show();
    QCOMPARE(Edit(*f.dialog, "edPass")->text(), kEnteredPlaceholder);

    SetChecks(*f.dialog, {true, false, true, false, true, false});
    Edit(*f.dialog, "edPass")->setText(QStringLiteral("x"));
    Edit(*f.dialog, "edPass2")->setText(QStringLiteral("y"));
    if (byEscape) {
      QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
    } else {
      Button(*f.dialog, "btnCancel")->click();
    }
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(Checks(*f.dialog), shown);
    QCOMPARE(Edit(*f.dialog, "edPass")->text(), kEnteredPlaceholder);
    QCOMPARE(Edit(*f.dialog, "edPass2")->text(), kEnteredPlaceholder);
    QVERIFY(f.messages.calls.empty());
    QCOMPARE(quillock::readStoredDigest(), DigestOf(QStringLiteral("old secret")));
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
    const std::string before = quillock::readStoredDigest();
    f.Show();
    const QByteArray storeBefore = f.home.RegistryText();
    const bool askShown = Box(*f.dialog, "AskForPassword")->isChecked();
    Pages(*f.dialog)->setCurrentWidget(PartOf<QWidget>(f.dialog.get(), "TabSheet2"));
    Box(*f.dialog, "AskForPassword")->setChecked(true);
    Edit(*f.dialog, "edPass")->setText(pass);
    Edit(*f.dialog, "edPass2")->setText(pass2);
    Button(*f.dialog, "btnCancel")->setFocus();
    if (route == QLatin1String("OK")) {
      Button(*f.dialog, "btnOK")->click();
    } else {
      f.dialog->close();
    }

    if (message.isEmpty()) {
      QVERIFY(f.messages.calls.empty());
      QVERIFY(!f.dialog->isVisible());
      const std::string expected = pass == kEnteredPlaceholder ? before : DigestOf(pass);
      QCOMPARE(quillock::readStoredDigest(), expected);
      QCOMPARE(f.home.RegistryText().contains("AskForPassword_Checked=True"), true);
      return;
    }
    QCOMPARE(f.messages.calls.size(), std::size_t(1));
    QCOMPARE(f.messages.calls[0].text, message);
    QCOMPARE(f.messages.calls[0].kind, MessageKind::Information);
    QCOMPARE(f.messages.calls[0].buttons, MessageButtons::OK);
    QCOMPARE(f.messages.shown, QStringList{message});
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(f.dialog->focusWidget(), Edit(*f.dialog, "edPass"));
    QCOMPARE(f.home.RegistryText(), storeBefore);

    // Cancel still leaves, and nothing of the refused state is kept.
    Button(*f.dialog, "btnCancel")->click();
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(Box(*f.dialog, "AskForPassword")->isChecked(), askShown);
    QCOMPARE(quillock::readStoredDigest(), before);
  }

  void placeholderKeepsOrClearsTheDigest() {
    Fixture f;
    f.StorePassword(QStringLiteral("first"));

    // Typed as a password, "<entered>" leaves the stored digest alone.
    f.Show();
    Edit(*f.dialog, "edPass")->setText(QStringLiteral("<entered>"));
    Edit(*f.dialog, "edPass2")->setText(QStringLiteral("<entered>"));
    Button(*f.dialog, "btnOK")->click();
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(quillock::readStoredDigest(), DigestOf(QStringLiteral("first")));

    // Switching the option off and pressing OK clears the digest.
    f.Show();
    Box(*f.dialog, "AskForPassword")->setChecked(false);
    Button(*f.dialog, "btnOK")->click();
    QCOMPARE(quillock::readStoredDigest(), std::string());
    QCOMPARE(quillock::platform::RegistryStore().ReadString(quillock::passwordKeyPath(), QStringLiteral("1")),
             std::optional<QString>(QString()));

    // The edits still say "<entered>" from before; with no digest stored it
    // is no password, so switching the option on again cannot close with it.
    f.Show();
    QCOMPARE(Edit(*f.dialog, "edPass")->text(), kEnteredPlaceholder);
    Box(*f.dialog, "AskForPassword")->setChecked(true);
    Button(*f.dialog, "btnOK")->click();
    QVERIFY(f.dialog->isVisible());
    QCOMPARE(f.messages.calls.size(), std::size_t(1));
    QCOMPARE(f.messages.calls[0].text, kBlank);
    Edit(*f.dialog, "edPass")->setText(QStringLiteral("second"));
    Edit(*f.dialog, "edPass2")->setText(QStringLiteral("second"));
    Button(*f.dialog, "btnOK")->click();
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(quillock::readStoredDigest(), DigestOf(QStringLiteral("second")));
  }

  // The option off closes without any check and clears the digest, whatever
  // the edits hold.
  void optionOffNeedsNoPassword() {
    Fixture f;
    f.StorePassword(QStringLiteral("pw"));
    f.Show();
    Box(*f.dialog, "AskForPassword")->setChecked(false);
    Edit(*f.dialog, "edPass")->setText(QStringLiteral("a"));
    Edit(*f.dialog, "edPass2")->setText(QStringLiteral("b"));
    f.dialog->close();
    QVERIFY(!f.dialog->isVisible());
    QVERIFY(f.messages.calls.empty());
    QCOMPARE(quillock::readStoredDigest(), std::string());
  }

  // The digest is MD5 of the 8-bit text, cut before its first zero byte, and
  // its 8-bit characters come back exactly from the store.
  void digestIsKeptExactly() {
    Fixture f;
    const QString password = QStringLiteral("Grüße");  // fits Windows-1252
    f.StorePassword(password);
    const std::string digest = quillock::readStoredDigest();
    QCOMPARE(QByteArray::fromStdString(digest).toHex(),
             QByteArray::fromStdString(DigestOf(password)).toHex());
    QCOMPARE(digest.size(), std::size_t(16));
    // MD5 of "Gr\xFC\xDF" "e", the Windows-1252 bytes of the text.
    quillock::Md5 md5;
    unsigned char expected[16];
    md5.BeginDigest();
    md5.AddBytes("Gr\xFC\xDF" "e", 5);
    md5.FinishDigest(expected);
    QCOMPARE(QByteArray::fromStdString(digest), QByteArray(reinterpret_cast<char*>(expected), 16));
  }
};

QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
