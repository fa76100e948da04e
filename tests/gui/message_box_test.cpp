// The shared message box: its kinds, button sets, results, and what carries
// over from one call to the next.

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "desktop/common/message_dialog.h"
#include "main_modal_driver.h"
#include "window_parts.h"

using namespace quillock;
using test_support::PartOf;
using test_support::WhenModal;

namespace {

// Drives the modal message box through its blocking call and checks what a user would see and what
// the caller gets back. A test queues an action for the next modal window and then calls
// showMessage, which returns once the action has clicked a button, pressed a key or closed the
// box. What the action sees is copied into locals of the test and compared after the call. The
// tests that make several calls use the same box for them, because what one call leaves for the
// next is part of what they check.
QPushButton* LeftButton(const QWidget* box) { return PartOf<QPushButton>(box, "OKBtn"); }
QPushButton* RightButton(const QWidget* box) { return PartOf<QPushButton>(box, "CancelBtn"); }

// Compares pixels, not pixmap handles, so a copy of the source label's picture counts as the same.
bool SamePicture(const QWidget* box, const char* source) {
  return PartOf<QLabel>(box, "imagMain")->pixmap().toImage() == PartOf<QLabel>(box, source)->pixmap().toImage();
}

}  // namespace

class MessageBoxTest : public QObject {
  Q_OBJECT

  std::unique_ptr<MessageDialog> box_;

  // Shows the box and answers it with the given action on the live dialog.
  MessageAnswer ShowAndAnswer(const QString& text, MessageKind kind, MessageButtons buttons,
                              std::function<void(QWidget*)> answer) {
    // Queued before the call below, which blocks until the box closes; an action queued after it
    // would come too late to answer.
    WhenModal([answer](QWidget* modal) { answer(modal); });
    return box_->showMessage(text, kind, buttons);
  }

 private slots:
  // Qt Test runs this before each test and each data row, so nothing set by an earlier one reaches
  // the next box.
  void init() { box_ = std::make_unique<MessageDialog>(); }
  void cleanupTestCase() { QCOMPARE(test_support::UnansweredModals(), 0); }
  // An answer still waiting here means a box the test expected never came; left in place, it could
  // answer a box of a later test.
  void cleanup() { QCOMPARE(test_support::DropWaitingAnswers(), 0); }

  // A lone OK button sits at x 115, while two buttons put the left one at 74. The rows that press
  // the right button are those that show it.
  void buttonSetsAndResults_data() {
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<MessageButtons>("buttons");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("rightShown");
    QTest::addColumn<int>("leftX");
    QTest::addColumn<bool>("pressLeft");
    QTest::addColumn<MessageAnswer>("result");
    QTest::newRow("information ok") << MessageKind::Information << MessageButtons::OK << "    Information"
                                    << "OK" << false << 115 << true << MessageAnswer::Left;
    QTest::newRow("confirm yes") << MessageKind::Confirm << MessageButtons::YesCancel << "    Confirm"
                                 << "Yes" << true << 74 << true << MessageAnswer::Left;
    QTest::newRow("confirm cancel") << MessageKind::Confirm << MessageButtons::YesCancel << "    Confirm"
                                    << "Yes" << true << 74 << false << MessageAnswer::Right;
    QTest::newRow("warning ok cancel") << MessageKind::Warning << MessageButtons::OKCancel << "    Warning"
                                       << "OK" << true << 74 << false << MessageAnswer::Right;
    QTest::newRow("error ok") << MessageKind::Error << MessageButtons::OK << "    Error"
                              << "OK" << false << 115 << true << MessageAnswer::Left;
  }

  void buttonSetsAndResults() {
    QFETCH(MessageKind, kind);
    QFETCH(MessageButtons, buttons);
    QFETCH(QString, caption);
    QFETCH(QString, left);
    QFETCH(bool, rightShown);
    QFETCH(int, leftX);
    QFETCH(bool, pressLeft);
    QFETCH(MessageAnswer, result);

    QString seenCaption, seenLeft, seenText;
    // Starts as the opposite of what is expected, as seenX starts at -1, so the comparisons fail
    // if the action never ran.
    bool seenRight = !rightShown;
    int seenX = -1;
    const MessageAnswer answer = ShowAndAnswer("Some text.", kind, buttons, [&](QWidget* box) {
      seenCaption = box->windowTitle();
      seenLeft = LeftButton(box)->text();
      // Read while the box is open: isVisible is false for a child of a closed window, whatever
      // its own state.
      seenRight = RightButton(box)->isVisible();
      seenX = LeftButton(box)->x();
      seenText = PartOf<QLabel>(box, "labMsg")->text();
      (pressLeft ? LeftButton(box) : RightButton(box))->click();
    });
    QCOMPARE(answer, result);
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenLeft, left);
    QCOMPARE(seenRight, rightShown);
    QCOMPARE(seenX, leftX);
    QCOMPARE(seenText, QString("Some text."));
  }

  void rightButtonComesBackAfterOkOnlyBox() {
    ShowAndAnswer("first", MessageKind::Information, MessageButtons::OK,
                  [](QWidget* box) { LeftButton(box)->click(); });
    // The box is closed by now, so isVisible would be false in any case; isHidden tells whether
    // the button itself was hidden.
    QVERIFY(RightButton(box_.get())->isHidden());
    int leftX = -1, rightX = -1;
    bool rightShown = false;
    ShowAndAnswer("second", MessageKind::Confirm, MessageButtons::YesCancel, [&](QWidget* box) {
      leftX = LeftButton(box)->x();
      rightX = RightButton(box)->x();
      rightShown = RightButton(box)->isVisible();
      LeftButton(box)->click();
    });
    // The left button has moved back from 115, its place in the OK box before.
    QCOMPARE(leftX, 74);
    QCOMPARE(rightX, 154);
    QVERIFY(rightShown);
  }

  void warningKeepsThePictureOfThePreviousBox() {
    auto pressLeft = [](QWidget* box) { LeftButton(box)->click(); };
    // Before any information or confirm box, a warning shows the information picture.
    ShowAndAnswer("w", MessageKind::Warning, MessageButtons::OK, pressLeft);
    QVERIFY(SamePicture(box_.get(), "ImgInfo"));
    ShowAndAnswer("c", MessageKind::Confirm, MessageButtons::YesCancel, pressLeft);
    QVERIFY(SamePicture(box_.get(), "imgConfirm"));
    // The same call as the first one now leaves the confirm picture, so the picture depends on the
    // calls before it.
    ShowAndAnswer("w", MessageKind::Warning, MessageButtons::OK, pressLeft);
    QVERIFY(SamePicture(box_.get(), "imgConfirm"));
    // The caption, unlike the picture, does follow the warning.
    QCOMPARE(box_->windowTitle(), QString("    Warning"));
  }

  // A kind or a button set the box does not know (a caller's mistake)
  // changes nothing of what the previous call set.
  void unknownKindAndButtonsChangeNothing() {
    // Sets the caption, the "Yes" and the visible right button that the second call must leave
    // alone.
    ShowAndAnswer("a", MessageKind::Confirm, MessageButtons::YesCancel, [](QWidget* box) { LeftButton(box)->click(); });
    QString caption, left;
    bool rightShown = false;
    const auto unknownKind = static_cast<MessageKind>(7);
    const auto yesAlone = static_cast<MessageButtons>(1);
    ShowAndAnswer("b", unknownKind, yesAlone, [&](QWidget* box) {
      caption = box->windowTitle();
      left = LeftButton(box)->text();
      rightShown = RightButton(box)->isVisible();
      LeftButton(box)->click();
    });
    QCOMPARE(caption, QString("    Confirm"));
    QCOMPARE(left, QString("Yes"));
    QVERIFY(rightShown);
  }

  void keys() {
    // Esc does nothing while only OK is shown; Enter presses OK.
    bool stillOpen = false;
    MessageAnswer answer = ShowAndAnswer("k", MessageKind::Information, MessageButtons::OK, [&](QWidget* box) {
      // Must leave the box open, as the same action still has to send Return to end the call.
      QTest::keyClick(box, Qt::Key_Escape);
      stillOpen = box->isVisible();
      QTest::keyClick(box, Qt::Key_Return);
    });
    QVERIFY(stillOpen);
    QCOMPARE(answer, MessageAnswer::Left);

    // The same box has just ignored Esc, so this also shows that Esc works again once there is a
    // Cancel button.
    answer = ShowAndAnswer("k", MessageKind::Confirm, MessageButtons::YesCancel,
                           [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    QCOMPARE(answer, MessageAnswer::Right);
  }

  // Right comes back although the OK box shows no right button, so that result alone does not mean
  // Cancel was clicked.
  void titleBarButtonGivesTheRightResult() {
    const MessageAnswer answer =
        ShowAndAnswer("t", MessageKind::Information, MessageButtons::OK, [](QWidget* box) { box->close(); });
    QCOMPARE(answer, MessageAnswer::Right);
  }

  void longTextIsClippedAndTheBoxKeepsItsSize() {
    // 34 characters repeated 20 times make 680, far more than a label of 211 by 41 pixels can
    // show.
    const QString text = QString("A very long message that goes on. ").repeated(20);
    QSize boxSize, labelSize;
    ShowAndAnswer(text, MessageKind::Information, MessageButtons::OK, [&](QWidget* box) {
      boxSize = box->size();
      labelSize = PartOf<QLabel>(box, "labMsg")->size();
      LeftButton(box)->click();
    });
    // A box or label that grew to fit the text would fail these fixed sizes.
    QCOMPARE(boxSize, QSize(313, 120));
    QCOMPARE(labelSize, QSize(211, 41));
  }
};

// Creates the QApplication that widgets need, then runs the private slots as tests.
QTEST_MAIN(MessageBoxTest)
#include "message_box_test.moc"
