// The dialogs with a large desktop font (14 points): nothing overlaps,
// no text is cut, and each dialog fits the screen's free area.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

#include "desktop/app/app_windows.h"
#include "desktop/common/message_dialog.h"
#include "desktop/common/properties_dialog.h"
#ifdef QUILLOCK_KEYS
#include "desktop/keys/keys_dialog.h"
#include "desktop/keys/passphrase_prompt.h"
#include "keys_test_support.h"
#endif
#include "desktop/main/about_dialog.h"
#include "desktop/main/main_window.h"
#include "desktop/settings/program_password_dialog.h"
#include "desktop/settings/settings_dialog.h"
#include "system_skips.h"
#include "window_parts.h"
#include "windows_test_support.h"

using windows_test::TempConfigHome;

namespace {

// Shows dialogs under a 14 point application font and fails when a text control is smaller than
// its text needs, when siblings overlap, or when a dialog is larger than the free screen area.
// initTestCase sets the font before it builds the message and settings dialogs that other windows
// are given by reference. The table's rows carry functions that make a dialog, so each dialog is
// created, measured and destroyed within its own test run. Crowded does the measuring and returns
// its findings as text, an empty list being a pass.
bool IsTextControl(const QWidget* widget) {
  return qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget) ||
         qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
         qobject_cast<const QAbstractSpinBox*>(widget);
}

// Passing both texts to one arg() call fills the places in a single pass, so a percent sign in an
// object name is not taken for a place marker.
QString Named(const QWidget* widget) {
  return QStringLiteral("%1 %2").arg(widget->metaObject()->className(), widget->objectName());
}

// Text controls that overlap a sibling or are smaller than their text needs.
QStringList Crowded(QWidget* window) {
  QStringList found;
  // The window must be on screen by now: in a hidden window no child counts as visible, the list
  // stays empty and the check would pass without measuring.
  QList<QWidget*> controls;
  for (QWidget* widget : window->findChildren<QWidget*>())
    // The parts of a combo or spin box are sized by it; the box itself is checked.
    if (widget->isVisible() && IsTextControl(widget) && !widget->parentWidget()->inherits("QComboBox") &&
        !widget->parentWidget()->inherits("QAbstractSpinBox"))
      controls.append(widget);
  for (QWidget* control : controls) {
    const auto* label = qobject_cast<const QLabel*>(control);
    // A label with a picture has no text to cut, so it skips the size check but still takes part
    // in the overlap check.
    const bool picture = label && !label->pixmap().isNull();
    if (!picture) {
      // A wrapped label's height depends on the width it was given, so that width is used and 0
      // makes no demand on it. A label 200 wide whose text needs 60 in height gives QSize(0, 60),
      // and at 45 high it is reported as cut.
      const QSize needed = label && label->wordWrap()
                               ? QSize(0, label->heightForWidth(label->width()))
                               : control->minimumSizeHint();
      if (control->width() < needed.width() || control->height() < needed.height())
        found.append(Named(control) + " is cut");
    }
    for (QWidget* other : controls) {
      // Comparing the pointers takes each pair once and leaves out the control itself. Geometry is
      // relative to the parent, so rectangles of controls with different parents cannot be
      // compared.
      if (other <= control || other->parentWidget() != control->parentWidget()) continue;
      // Touching edges are no overlap: a control at x 0 with width 100 covers 0 to 99, and its
      // neighbour may start at 100.
      if (control->geometry().intersects(other->geometry()))
        found.append(Named(control) + " overlaps " + Named(other));
    }
  }
  return found;
}

}  // namespace

// Lets the function type travel through the test table's QVariant; the macro has to stand at
// global scope.
Q_DECLARE_METATYPE(std::function<QDialog*()>)

class DialogLayoutTest : public QObject {
  Q_OBJECT

  TempConfigHome home_;
  QTemporaryDir files_;

 private slots:
  void initTestCase() {
    QFont large = QApplication::font();
    large.setPointSize(14);
    QApplication::setFont(large);
    messages_ = std::make_unique<quillock::MessageDialog>();
    // Built after messages_, which it takes by reference; cleanupTestCase releases the two in the
    // opposite order.
    settings_ = std::make_unique<quillock::SettingsDialog>(*messages_);
  }
  void cleanupTestCase() {
    settings_.reset();
    messages_.reset();
  }

  void largeFontFitsEveryDialog_data() {
    QTest::addColumn<std::function<QDialog*()>>("make");
    // The lambda runs in the test function, not while the table is filled, so messages_ is read at
    // that later moment.
    QTest::newRow("settings") << std::function<QDialog*()>([this] { return new quillock::SettingsDialog(*messages_); });
    QTest::newRow("program password")
        << std::function<QDialog*()>([this] { return new quillock::ProgramPasswordDialog(*settings_); });
    QTest::newRow("about box") << std::function<QDialog*()>([this] { return new quillock::AboutDialog(*messages_); });
#ifdef QUILLOCK_KEYS
    QTest::newRow("keys") << std::function<QDialog*()>([this] {
      return new quillock::KeysDialog(keys_test::KeptKeyAndBook(files_.filePath("keys")), *messages_);
    });
    QTest::newRow("passphrase") << std::function<QDialog*()>([] { return new quillock::PassphrasePrompt; });
#endif
    QTest::newRow("properties") << std::function<QDialog*()>([this] {
      const QString file = files_.filePath("a report with a long name.txt");
      windows_test::WriteFile(file, "r");
      QDialog* dialog = quillock::showOwnPropertiesDialog(nullptr, file);
      // The test's unique_ptr owns the dialog. Were it also to delete itself on closing, it would
      // be freed twice.
      dialog->setAttribute(Qt::WA_DeleteOnClose, false);
      return dialog;
    });
  }
  void largeFontFitsEveryDialog() {
    QFETCH(std::function<QDialog*()>, make);
    std::unique_ptr<QDialog> dialog(make());
    dialog->show();
    // The layout gives the controls their real sizes when the window is shown, so measuring waits
    // for that.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QStringList crowded = Crowded(dialog.get());
    QVERIFY2(crowded.isEmpty(), qPrintable(crowded.join("; ")));
    const QRect available = dialog->screen()->availableGeometry();
    QVERIFY2(dialog->width() <= available.width() && dialog->height() <= available.height(),
             qPrintable(QString("%1x%2 on %3x%4").arg(dialog->width()).arg(dialog->height())
                            .arg(available.width()).arg(available.height())));
    dialog->hide();
  }

  // The main window with the large font: nothing overlaps, no caption is
  // cut, the group bar's items included.
  void largeFontFitsTheMainWindow() {
    quillock::AppWindows windows;
    windows.mainWindow().show();
    QVERIFY(QTest::qWaitForWindowExposed(&windows.mainWindow()));
    const QStringList crowded = Crowded(&windows.mainWindow());
    QVERIFY2(crowded.isEmpty(), qPrintable(crowded.join("; ")));
  }

  // The message box grows with the font, its text never hidden behind the buttons.
  void largeFontFitsTheMessageBox() {
    QStringList crowded;
    windows_test::ModalAnswerer answerer;
    // showMessage blocks until the box closes, so the box is measured from inside this callback,
    // and the click then lets showMessage return.
    answerer.Next([&](QWidget* modal) {
      crowded = Crowded(modal);
      test_support::PartOf<QPushButton>(modal, "OKBtn")->click();
    });
    messages_->showMessage("Check message log for errors.", quillock::MessageKind::Confirm,
                           quillock::MessageButtons::YesCancel);
    // Shows that the callback ran; without it, a list left empty would look like a pass.
    QCOMPARE(answerer.Answered(), 1);
    QVERIFY2(crowded.isEmpty(), qPrintable(crowded.join("; ")));
  }

 private:
  std::unique_ptr<quillock::MessageDialog> messages_;
  std::unique_ptr<quillock::SettingsDialog> settings_;
};

QTEST_MAIN(DialogLayoutTest)
#include "dialog_layout_test.moc"
