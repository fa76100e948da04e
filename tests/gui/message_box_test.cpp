// The shared message box: its kinds, button sets, results, and what carries
// over from one call to the next.

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "main_modal_driver.h"
#include "desktop/common/message_dialog.h"

using namespace quillock;
using test_support::WhenModal;

namespace {

bool SamePicture(const QLabel* a, const QLabel* b) {
  return a->pixmap().toImage() == b->pixmap().toImage();
}

// Shows the box and answers it with the given action on the live dialog.
int ShowAndAnswer(const QString& text, int kind, int buttons,
                  std::function<void(MessageDialog*)> answer) {
  WhenModal([answer](QWidget* modal) { answer(qobject_cast<MessageDialog*>(modal)); });
  return ShowMessageBox(text, kind, buttons);
}

}  // namespace

class MessageBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    delete frmMessage;
    frmMessage = new MessageDialog;
  }
  void cleanupTestCase() { QCOMPARE(test_support::UnansweredModals(), 0); }
  void cleanup() { QCOMPARE(test_support::DropWaitingAnswers(), 0); }

  void buttonSetsAndResults_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("rightShown");
    QTest::addColumn<int>("leftX");
    QTest::addColumn<bool>("pressLeft");
    QTest::addColumn<int>("result");
    QTest::newRow("information ok") << int(mkInformation) << mbOKOnly << "    Information"
                                    << "OK" << false << 115 << true << 1;
    QTest::newRow("confirm yes") << int(mkConfirm) << mbYesCancel << "    Confirm"
                                 << "Yes" << true << 74 << true << 1;
    QTest::newRow("confirm cancel") << int(mkConfirm) << mbYesCancel << "    Confirm"
                                    << "Yes" << true << 74 << false << 2;
    QTest::newRow("warning ok cancel") << int(mkWarning) << mbOKCancel << "    Warning"
                                       << "OK" << true << 74 << false << 2;
    QTest::newRow("error ok") << int(mkError) << mbOKOnly << "    Error"
                              << "OK" << false << 115 << true << 1;
  }

  void buttonSetsAndResults() {
    QFETCH(int, kind);
    QFETCH(int, buttons);
    QFETCH(QString, caption);
    QFETCH(QString, left);
    QFETCH(bool, rightShown);
    QFETCH(int, leftX);
    QFETCH(bool, pressLeft);
    QFETCH(int, result);

    QString seenCaption, seenLeft, seenText;
    bool seenRight = !rightShown;
    int seenX = -1;
    const int answer = ShowAndAnswer("Some text.", kind, buttons, [&](MessageDialog* box) {
      seenCaption = box->windowTitle();
      seenLeft = box->OKBtn->text();
      seenRight = box->CancelBtn->isVisible();
      seenX = box->OKBtn->x();
      seenText = box->labMsg->text();
      (pressLeft ? box->OKBtn : box->CancelBtn)->click();
    });
    QCOMPARE(answer, result);
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenLeft, left);
    QCOMPARE(seenRight, rightShown);
    QCOMPARE(seenX, leftX);
    QCOMPARE(seenText, QString("Some text."));
  }

  void rightButtonComesBackAfterOkOnlyBox() {
    ShowAndAnswer("first", mkInformation, mbOKOnly, [](MessageDialog* box) { box->OKBtn->click(); });
    QVERIFY(frmMessage->CancelBtn->isHidden());
    int leftX = -1, rightX = -1;
    bool rightShown = false;
    ShowAndAnswer("second", mkConfirm, mbYesCancel, [&](MessageDialog* box) {
      leftX = box->OKBtn->x();
      rightX = box->CancelBtn->x();
      rightShown = box->CancelBtn->isVisible();
      box->OKBtn->click();
    });
    QCOMPARE(leftX, 74);
    QCOMPARE(rightX, 154);
    QVERIFY(rightShown);
  }

  void warningKeepsThePictureOfThePreviousBox() {
    // Before any information or confirm box, a warning shows the information picture.
    ShowAndAnswer("w", mkWarning, mbOKOnly, [](MessageDialog* box) { box->OKBtn->click(); });
    QVERIFY(SamePicture(frmMessage->imagMain, frmMessage->ImgInfo));
    ShowAndAnswer("c", mkConfirm, mbYesCancel, [](MessageDialog* box) { box->OKBtn->click(); });
    QVERIFY(SamePicture(frmMessage->imagMain, frmMessage->imgConfirm));
    ShowAndAnswer("w", mkWarning, mbOKOnly, [](MessageDialog* box) { box->OKBtn->click(); });
    QVERIFY(SamePicture(frmMessage->imagMain, frmMessage->imgConfirm));
    QCOMPARE(frmMessage->windowTitle(), QString("    Warning"));
  }

  void unknownKindAndButtonsChangeNothing() {
    ShowAndAnswer("a", mkConfirm, mbYesCancel, [](MessageDialog* box) { box->OKBtn->click(); });
    QString caption, left;
    bool rightShown = false;
    ShowAndAnswer("b", 7, mbYes, [&](MessageDialog* box) {
      caption = box->windowTitle();
      left = box->OKBtn->text();
      rightShown = box->CancelBtn->isVisible();
      box->OKBtn->click();
    });
    QCOMPARE(caption, QString("    Confirm"));
    QCOMPARE(left, QString("Yes"));
    QVERIFY(rightShown);
  }

  void keys() {
    // Esc does nothing while only OK is shown; Enter presses OK.
    bool stillOpen = false;
    int answer = ShowAndAnswer("k", mkInformation, mbOKOnly, [&](MessageDialog* box) {
      QTest::keyClick(box, Qt::Key_Escape);
      stillOpen = box->isVisible();
      QTest::keyClick(box, Qt::Key_Return);
    });
    QVERIFY(stillOpen);
    QCOMPARE(answer, 1);

    answer = ShowAndAnswer("k", mkConfirm, mbYesCancel,
                           [](MessageDialog* box) { QTest::keyClick(box, Qt::Key_Escape); });
    QCOMPARE(answer, 2);
  }

  void titleBarButtonGivesTheRightResult() {
    const int answer =
        ShowAndAnswer("t", mkInformation, mbOKOnly, [](MessageDialog* box) { box->close(); });
    QCOMPARE(answer, 2);
  }

  void longTextIsClippedAndTheBoxKeepsItsSize() {
    const QString text = QString("A very long message that goes on. ").repeated(20);
    QSize boxSize, labelSize;
    ShowAndAnswer(text, mkInformation, mbOKOnly, [&](MessageDialog* box) {
      boxSize = box->size();
      labelSize = box->labMsg->size();
      box->OKBtn->click();
    });
    QCOMPARE(boxSize, QSize(313, 120));
    QCOMPARE(labelSize, QSize(211, 41));
  }
};

QTEST_MAIN(MessageBoxTest)
#include "message_box_test.moc"
