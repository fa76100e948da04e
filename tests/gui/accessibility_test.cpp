// The program's dialogs as a screen reader meets them: every control has a
// name, every field is tied to its label, and the keyboard reaches the links.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

#include "accessibility_check.h"
#include "desktop/common/link_label.h"
#include "desktop/common/message_dialog.h"
#include "desktop/common/properties_dialog.h"
#ifdef QUILLOCK_KEYS
#include "desktop/keys/keys_dialog.h"
#include "desktop/keys/passphrase_prompt.h"
#include "desktop/jobs/password_dialog.h"
#include "jobs/key_store.h"
#include "keys_test_support.h"
#endif
#include "desktop/main/about_dialog.h"
#include "desktop/settings/program_password_dialog.h"
#include "desktop/settings/settings_dialog.h"
#include "window_parts.h"
#include "windows_test_support.h"

using windows_test::TempConfigHome;

namespace {

// Each field of the window is named by a label whose buddy it is.
QStringList FieldsWithoutLabel(QWidget* window) {
  // Collects the object names of fields that no label points to; an empty list means the window
  // passes.
  QStringList loose;
  const QList<QLabel*> labels = window->findChildren<QLabel*>();
  for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
    // Hidden fields are skipped, and so is the text field inside an editable combo box. The parent
    // can be used without a null check because findChildren returns only descendants of the
    // window.
    if (!field->isVisibleTo(window) || field->parentWidget()->inherits("QComboBox")) continue;
    // A spin box's text field is labelled through the spin box.
    QWidget* labelledAs = field->parentWidget()->inherits("QAbstractSpinBox") ? field->parentWidget() : field;
    // A label's buddy is the widget its shortcut moves to. For a spin box, the buddy is compared
    // with the box itself, so its inner field counts as labelled when the box is.
    const bool labelled = std::any_of(labels.begin(), labels.end(),
                                      [labelledAs](QLabel* label) { return label->buddy() == labelledAs; });
    if (!labelled) loose.append(field->objectName());
  }
  return loose;
}

}  // namespace

// Lets Qt Test keep the factory functions in a data column and hand them back through QFETCH.
Q_DECLARE_METATYPE(std::function<QDialog*()>)

class AccessibilityTest : public QObject {
  Q_OBJECT

  TempConfigHome home_;
  QTemporaryDir files_;
  std::unique_ptr<quillock::MessageDialog> messages_;
  // Built on *messages_, so it is created after the message dialog and released before it.
  std::unique_ptr<quillock::SettingsDialog> settings_;
#ifdef QUILLOCK_KEYS
  std::unique_ptr<quillock::KeyStore> keys_;  // outlives the dialog that uses it
#endif

 private slots:
  void initTestCase() {
    messages_ = std::make_unique<quillock::MessageDialog>();
    settings_ = std::make_unique<quillock::SettingsDialog>(*messages_);
  }
  void cleanupTestCase() {
    // The reverse of the order in initTestCase: the settings dialog goes first, while the message
    // dialog it was given still exists.
    settings_.reset();
    messages_.reset();
  }

  // Rows hold factories instead of finished dialogs. The table is filled before the first row
  // runs, so each dialog is built only when its own row is tested and is gone before the next one.
  // A new dialog of the program needs a row here to be checked.
  void everyControlIsNamedAndEveryFieldLabelled_data() {
    QTest::addColumn<std::function<QDialog*()>>("make");
    QTest::newRow("settings") << std::function<QDialog*()>([this] { return new quillock::SettingsDialog(*messages_); });
    QTest::newRow("program password")
        << std::function<QDialog*()>([this] { return new quillock::ProgramPasswordDialog(*settings_); });
    QTest::newRow("message box") << std::function<QDialog*()>([] { return new quillock::MessageDialog; });
    QTest::newRow("about box") << std::function<QDialog*()>([this] { return new quillock::AboutDialog(*messages_); });
#ifdef QUILLOCK_KEYS
    QTest::newRow("keys") << std::function<QDialog*()>([this] {
      return new quillock::KeysDialog(keys_test::KeptKeyAndBook(files_.filePath("keys")), *messages_);
    });
    QTest::newRow("passphrase") << std::function<QDialog*()>([] { return new quillock::PassphrasePrompt; });
    QTest::newRow("encryption to recipients") << std::function<QDialog*()>([this] {
      // Kept in the member because the dialog goes on using the store after this lambda returns; a
      // local one would be destroyed too early.
      keys_ = std::make_unique<quillock::KeyStore>(keys_test::KeptKeyAndBook(files_.filePath("recipients")));
      auto* dialog = new quillock::PasswordDialog(*messages_);
      dialog->useKeys(*keys_);
      // The selection is empty: the checks look only at the controls, and no job is started.
      dialog->setJob(quillock::Selection(std::vector<std::filesystem::path>{}), quillock::JobMode::Encrypt, {});
      // Selects the recipients choice, because both checks skip whatever is hidden and would
      // otherwise examine the dialog in its initial state.
      test_support::PartOf<QRadioButton>(dialog, "rbRecipients")->setChecked(true);
      return dialog;
    });
#endif
    QTest::newRow("properties") << std::function<QDialog*()>([this] {
      const QString file = files_.filePath("report.txt");
      windows_test::WriteFile(file, "r");
      QDialog* dialog = quillock::showOwnPropertiesDialog(nullptr, file);
      // The test's unique_ptr owns the dialog, so closing it must not delete it a second time.
      dialog->setAttribute(Qt::WA_DeleteOnClose, false);
      return dialog;
    });
  }
  void everyControlIsNamedAndEveryFieldLabelled() {
    QFETCH(std::function<QDialog*()>, make);
    // Takes ownership of what the factory returns, so the dialog is freed even when a check below
    // fails and leaves the function early.
    std::unique_ptr<QDialog> dialog(make());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QStringList unnamed = accessibility_check::UnnamedControls(dialog.get());
    // On failure the message lists each offending control by class and object name.
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    const QStringList loose = FieldsWithoutLabel(dialog.get());
    QVERIFY2(loose.isEmpty(), qPrintable(loose.join(", ")));
    dialog->hide();
  }

  // The about box's links are Tab stops that Enter follows.
  void aboutLinksAreReachedByTheKeyboard() {
    quillock::AboutDialog about(*messages_);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    auto* webSite = test_support::PartOf<quillock::LinkLabel>(&about, "Label5");
    QVERIFY(webSite->focusPolicy() & Qt::TabFocus);
    QVERIFY(test_support::PartOf<quillock::LinkLabel>(&about, "Label7")->focusPolicy() & Qt::TabFocus);
    int clicks = 0;
    connect(webSite, &quillock::LinkLabel::clicked, [&] { ++clicks; });
    // Cuts the about box's own reaction to the click, so Enter does not open the web site. Only
    // connections whose receiver is the box are removed; the counting lambda stays connected.
    disconnect(webSite, &quillock::LinkLabel::clicked, &about, nullptr);
    webSite->setFocus();
    QTest::keyClick(webSite, Qt::Key_Return);
    // Exactly one: a key press that followed the link twice would fail as well.
    QCOMPARE(clicks, 1);
    QVERIFY(webSite->font().underline());  // the focus shows
  }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
