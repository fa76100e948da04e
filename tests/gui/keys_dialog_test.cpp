// The Keys dialog and the recipients picker on real key store files in a
// temporary folder: the key created, copied, protected, exported and
// imported through the dialog's own buttons and prompts; the address book
// edited from the keyboard; bad entries refused with the store's reason.

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "age/key_files.h"
#include "desktop/app/app_windows.h"
#include "desktop/keys/keys_dialog.h"
#include "desktop/keys/passphrase_prompt.h"
#include "desktop/keys/recipients_picker.h"
#include "desktop/main/main_window.h"
#include "jobs/key_store.h"
#include "window_parts.h"
#include "system_skips.h"
#include "windows_test_support.h"

using quillock::KeysDialog;
using quillock::KeyStore;
using test_support::PartOf;
using windows_test::MessageRecorder;
using windows_test::ModalAnswerer;

namespace {

// Drives real widgets and checks the outcome twice, in what they show and in the key store behind
// them. The tests of the dialog itself start from a Keys object, which ties a fresh folder, a
// message recorder and the shown dialog together. A prompt holds up the click that opens it, so
// its answer is queued on a ModalAnswerer before that click. The program's own messages go to the
// recorder instead, where a test reads their text and kind afterwards. The last tests do without
// Keys and set up a picker or the whole application on folders of their own.
const char kExampleIdentity[] = "AGE-SECRET-KEY-1GFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPQ4EGAEX";
// The recipient of kExampleIdentity: the import test loads the one and expects the other, so the
// two must be changed together. Elsewhere it serves as a valid address book entry.
const char kExampleRecipient[] = "age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj";

// The dialog over a fresh folder, shown, with a recorder in front of the
// program's message box.
struct Keys {
  // The order of the members matters: dialog is built from the folder's path and the recorder, so
  // both come before it. Destruction runs the other way, and the folder is removed only after the
  // dialog is gone.
  QTemporaryDir folder;
  MessageRecorder messages;
  KeysDialog dialog{windows_test::PathOf(folder.path()), messages};

  Keys() {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  }
  template <class Part>
  Part* part(const char* name) const { return PartOf<Part>(&dialog, name); }
  QPushButton* button(const char* name) const { return part<QPushButton>(name); }
  QTreeWidget* book() const { return part<QTreeWidget>("lvAddressBook"); }
  // Reads the rows as the tree shows them, top to bottom, not the store; a test that cares about
  // the saved book compares keyStore().addressBook() as well.
  QStringList names() const {
    QStringList found;
    for (int i = 0; i < book()->topLevelItemCount(); ++i) found << book()->topLevelItem(i)->text(0);
    return found;
  }
  QString file(const char* name) const { return folder.filePath(QLatin1String(name)); }
};

// Types into the passphrase prompt and presses its OK button.
void AnswerPassphrase(ModalAnswerer& answerer, const QString& passphrase, bool twice) {
  answerer.Next([=](QWidget* prompt) {
    QTest::keyClicks(PartOf<QLineEdit>(prompt, "edPassphrase"), passphrase);
    if (twice) QTest::keyClicks(PartOf<QLineEdit>(prompt, "edPassphraseAgain"), passphrase);
    PartOf<QPushButton>(prompt, "btnPassphraseOk")->click();
  }, nullptr, [](QWidget* modal) { return modal->objectName() == "frmPassphrase"; });
}

// The path is typed into the chooser's name field, as a user would:
// selectFile() leaves that field alone while it has the focus, and the
// chooser's folder list may not show a file made a moment ago yet, so a
// selection made that way could come back empty.
void AnswerFile(ModalAnswerer& answerer, const QString& path) {
  answerer.Next([=](QWidget* modal) {
    auto* chooser = static_cast<QFileDialog*>(modal);
    // This is the object name inside Qt's own file dialog. A native chooser has no such child, so
    // the dialog under test must use the Qt one.
    auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(QDir::toNativeSeparators(path));
    // selectedFiles() gives paths with forward slashes on every platform, so it is compared with
    // path and not with the native form typed above.
    QCOMPARE(chooser->selectedFiles(), QStringList{path});
    // accept() is protected in QFileDialog but public in QDialog; the call through the base still
    // reaches the file dialog's override.
    static_cast<QDialog*>(chooser)->accept();
  }, nullptr, [](QWidget* modal) { return qobject_cast<QFileDialog*>(modal) != nullptr; });
}

}  // namespace

class KeysDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // The buttons are checked in both states: without a key there is nothing to copy or export, and
  // with one neither Create nor Import can replace it.
  void createsTheKeyShowsAndCopiesItsRecipient() {
    Keys keys;
    QVERIFY(keys.part<QLabel>("labKeyState")->text().contains("no key yet"));
    QVERIFY(!keys.button("btnCopyRecipient")->isEnabled());
    QVERIFY(!keys.button("btnExportKey")->isEnabled());

    keys.button("btnCreateKey")->click();
    const QString shown = keys.part<QLineEdit>("edOwnRecipient")->text();
    QVERIFY(shown.startsWith("age1"));
    QCOMPARE(shown.toStdString(), keys.dialog.keyStore().ownRecipient()->Encode());
    QVERIFY(QFile::exists(keys.file(KeyStore::kIdentityFile)));
#ifndef Q_OS_WIN
    // Qt reports the rights of the owner and of the current user separately, so a file of mode
    // 0600 made by this user carries all four flags.
    QCOMPARE(QFile::permissions(keys.file(KeyStore::kIdentityFile)),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
#endif
    QVERIFY(!keys.button("btnCreateKey")->isEnabled());
    QVERIFY(!keys.button("btnImportKey")->isEnabled());

    keys.button("btnCopyRecipient")->click();
    QCOMPARE(QApplication::clipboard()->text(), shown);
    QVERIFY(keys.messages.calls.empty());
  }

  void protectsExportsAndUnprotectsThroughThePrompts() {
    Keys keys;
    keys.button("btnCreateKey")->click();
    // Kept as text from before the key is protected, to compare with the exported file later.
    const auto identity = keys.dialog.keyStore().identities()[0].Encode();

    ModalAnswerer answerer;
    AnswerPassphrase(answerer, "correct horse", /*twice=*/true);
    keys.button("btnProtectKey")->click();
    QCOMPARE(answerer.Answered(), 1);
    QCOMPARE(keys.dialog.keyStore().identityState(), KeyStore::IdentityState::Protected);
    QVERIFY(keys.part<QLabel>("labKeyState")->text().contains("protected by a passphrase"));
    QCOMPARE(keys.button("btnProtectKey")->text(), QStringLiteral("Remove &passphrase..."));
    QVERIFY(!keys.part<QLineEdit>("edOwnRecipient")->text().isEmpty());

    const QString exported = keys.file("exported-key.txt");
    // One click on Export asks twice, first for the passphrase and then for the file, so both
    // answers are queued in that order. Answered() runs on from the protecting step: 1 + 2 = 3.
    AnswerPassphrase(answerer, "correct horse", /*twice=*/false);
    AnswerFile(answerer, exported);
    keys.button("btnExportKey")->click();
    QCOMPARE(answerer.Answered(), 3);
    const QByteArray text = windows_test::ReadFile(exported);
    // The export parses without any passphrase: it is a plain identity file even though the stored
    // key is protected.
    QCOMPARE(quillock::age::ParseIdentityFile(text.toStdString())[0].Encode(), identity);

    // A wrong passphrase is said so, and nothing changes.
    AnswerPassphrase(answerer, "wrong horse", /*twice=*/false);
    keys.button("btnProtectKey")->click();
    // Exactly one message so far also shows that protecting and exporting raised none.
    QCOMPARE(keys.messages.calls.size(), std::size_t(1));
    QCOMPARE(keys.messages.calls[0].text, QStringLiteral("The passphrase does not open the key."));
    QCOMPARE(keys.dialog.keyStore().identityState(), KeyStore::IdentityState::Protected);

    AnswerPassphrase(answerer, "correct horse", /*twice=*/false);
    keys.button("btnProtectKey")->click();
    QCOMPARE(keys.dialog.keyStore().identityState(), KeyStore::IdentityState::Plain);
    QCOMPARE(answerer.Missed(), 0);
  }

  void choosingAPassphraseNeedsItTypedTwiceTheSame() {
    QWidget parent;
    quillock::PassphrasePrompt prompt(&parent);
    ModalAnswerer answerer;
    // Starts as true so that the test fails if the answer below never runs.
    bool okWhileDifferent = true;
    answerer.Next([&](QWidget* modal) {
      // The two entries differ only in case, so a comparison that ignored case would enable OK and
      // be caught.
      QTest::keyClicks(PartOf<QLineEdit>(modal, "edPassphrase"), "abc");
      QTest::keyClicks(PartOf<QLineEdit>(modal, "edPassphraseAgain"), "ABC");
      okWhileDifferent = PartOf<QPushButton>(modal, "btnPassphraseOk")->isEnabled();
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    QVERIFY(!prompt.ask(quillock::PassphrasePrompt::Purpose::Choose, "Choose").has_value());
    QVERIFY(!okWhileDifferent);
  }

  void importsAnIdentityFileAndRefusesWhatIsNone() {
    Keys keys;
    const QString bad = keys.file("not-a-key.txt");
    windows_test::WriteFile(bad, "# mine\nAGE-SECRET-KEY-1NOPE\n");
    ModalAnswerer answerer;
    AnswerFile(answerer, bad);
    keys.button("btnImportKey")->click();
    QCOMPARE(keys.messages.calls.size(), std::size_t(1));
    QVERIFY2(keys.messages.calls[0].text.contains("line 2"), qPrintable(keys.messages.calls[0].text));
    QVERIFY(!keys.messages.calls[0].text.contains("NOPE"));
    QCOMPARE(keys.dialog.keyStore().identityState(), KeyStore::IdentityState::None);

    const QString good = keys.file("my-key.txt");
    windows_test::WriteFile(good, QByteArray("# from age-keygen\n") + kExampleIdentity + "\n");
    AnswerFile(answerer, good);
    keys.button("btnImportKey")->click();
    QCOMPARE(keys.part<QLineEdit>("edOwnRecipient")->text(), QString(kExampleRecipient));
    QCOMPARE(answerer.Missed(), 0);
  }

  void addressBookIsEditedFromTheKeyboard() {
    Keys keys;
    auto* name = keys.part<QLineEdit>("edName");
    auto* recipient = keys.part<QLineEdit>("edRecipient");
    name->setFocus();
    QTest::keyClicks(name, "Alice");
    QTest::keyClick(name, Qt::Key_Tab);
    // Typed into whatever has the focus, not into recipient, so that a wrong tab order makes the
    // test fail.
    QTest::keyClicks(QApplication::focusWidget(), kExampleRecipient);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(keys.names(), QStringList{"Alice"});
    // The next entry relies on this: "Bob" is typed without clearing the field first.
    QVERIFY(name->text().isEmpty() && recipient->text().isEmpty());
    QVERIFY(keys.dialog.isVisible());  // Enter added; it closed nothing

    // A bad recipient is refused with the reason, and stays to be mended.
    QTest::keyClicks(name, "Bob");
    QTest::keyClicks(recipient, "age1notarecipient");
    keys.button("btnAddRecipient")->click();
    QCOMPARE(keys.messages.calls.size(), std::size_t(1));
    QVERIFY(keys.messages.calls[0].text.startsWith("This is no age recipient"));
    QCOMPARE(keys.messages.calls[0].kind, quillock::MessageKind::Error);
    QCOMPARE(recipient->text(), QStringLiteral("age1notarecipient"));
    QCOMPARE(keys.names(), QStringList{"Alice"});

    // Renamed in place: F2, the new name, Enter.
    keys.book()->setFocus();
    keys.book()->setCurrentItem(keys.book()->topLevelItem(0));
    QTest::keyClick(keys.book(), Qt::Key_F2);
    // The tree creates its editor as a child of the viewport only while an item is being edited,
    // so it can be looked up only after F2.
    auto* editor = keys.book()->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "Alice at work");
    QTest::keyClick(editor, Qt::Key_Return);
    // The view may take over the edited text only once events are processed after Enter, so the
    // names are polled.
    QTRY_COMPARE(keys.names(), QStringList{"Alice at work"});
    QCOMPARE(keys.dialog.keyStore().addressBook()[0].name, std::string("Alice at work"));

    // Acts on the row made current for the renaming. The last recorded message before this click
    // was an Error, so finding Confirm proves that the removal asked first.
    keys.button("btnRemoveRecipient")->click();
    QCOMPARE(keys.messages.calls.back().kind, quillock::MessageKind::Confirm);
    QVERIFY(keys.names().isEmpty());
    QVERIFY(keys.dialog.keyStore().addressBook().empty());
  }

  // The store gives four rows: 0 is the own key, 1 Alice, 2 Bob and 3 the own key again under
  // another name. The chosen recipients come in row order, with a repeated key counted once.
  void pickerOffersMeFirstAndCheckedThenTheBook() {
    QTemporaryDir folder;
    KeyStore store(windows_test::PathOf(folder.path()));
    const auto me = store.createIdentity();
    const auto bob = quillock::age::X25519Identity::Generate().Recipient();
    store.addRecipient("Alice", kExampleRecipient);
    store.addRecipient("Bob", bob.Encode());
    store.addRecipient("me, on my laptop", me.Encode());

    quillock::RecipientsPicker picker(store);
    picker.reload();
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    auto* list = PartOf<QListWidget>(&picker, "lvRecipients");
    QCOMPARE(list->count(), 4);
    QCOMPARE(list->item(0)->text(), QStringLiteral("me"));
    QCOMPARE(list->item(0)->checkState(), Qt::Checked);
    QCOMPARE(list->item(1)->checkState(), Qt::Unchecked);
    QCOMPARE(picker.chosenRecipients(), std::vector{me});

    // Space checks the current row.
    list->setFocus();
    list->setCurrentRow(2);
    QTest::keyClick(list, Qt::Key_Space);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(picker.chosenRecipients(), (std::vector{me, bob}));
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(picker.chosenRecipients(), std::vector{bob});
    // "me" in the address book too is one recipient, not two.
    list->item(0)->setCheckState(Qt::Checked);
    list->item(3)->setCheckState(Qt::Checked);
    QCOMPARE(picker.chosenRecipients(), (std::vector{me, bob}));

    // Without a key the list is the address book alone.
    QTemporaryDir empty;
    KeyStore noKey(windows_test::PathOf(empty.path()));
    noKey.addRecipient("Bob", bob.Encode());
    quillock::RecipientsPicker bookOnly(noKey);
    bookOnly.reload();
    QCOMPARE(PartOf<QListWidget>(&bookOnly, "lvRecipients")->count(), 1);
    QVERIFY(bookOnly.chosenRecipients().empty());
  }

  // Tools, "Keys..." opens the dialog the application object owns, on the
  // folder of the settings.
  void toolsMenuOpensTheKeysDialog() {
    QUILLOCK_QT_LINUX_ONLY("the settings folder follows XDG_CONFIG_HOME; on Windows it is the user's AppData, which a test cannot move");
    // Must come before AppWindows, so that the program finds its settings folder in the temporary
    // home and not in the user's own.
    windows_test::TempConfigHome home;
    quillock::AppWindows windows;
    auto* action = windows.mainWindow().findChild<QAction*>("Keys1");
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("&Keys..."));
    ModalAnswerer answerer;
    bool opened = false;
    answerer.Next([&](QWidget* modal) {
      opened = modal == &windows.keysDialog();
      PartOf<QPushButton>(modal, "btnCreateKey")->click();
      // The dialog is modal, so trigger() below returns only once it is closed.
      PartOf<QPushButton>(modal, "btnClose")->click();
    });
    action->trigger();
    QVERIFY(opened);
    QVERIFY(QFile::exists(home.Path() + "/Quillock/" + KeyStore::kIdentityFile));
  }
};

// Creates the QApplication that the widgets and the clipboard need. The .moc file is included
// after it because a Q_OBJECT class defined in a .cpp file needs its generated code in the same
// file.
QTEST_MAIN(KeysDialogTest)
#include "keys_dialog_test.moc"
