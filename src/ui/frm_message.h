#pragma once
// The one modal message box of the program. It is created once and reused, so
// whatever a call leaves unset (picture, caption, buttons) stays as the
// previous call left it.

#include <QDialog>
#include <QPixmap>

class QFrame;
class QLabel;
class QPushButton;

namespace quillock {

enum MessageKind { mkWarning = 0, mkError = 1, mkInformation = 2, mkConfirm = 3 };

// A set of flags; the box lays out {OK}, {Yes, Cancel} and {OK, Cancel}.
enum MessageButton { mbYes = 1, mbOK = 4, mbCancel = 8 };
inline constexpr int mbOKOnly = mbOK;
inline constexpr int mbYesCancel = mbYes | mbCancel;
inline constexpr int mbOKCancel = mbOK | mbCancel;

// Results: the left button (OK or Yes) or anything else.
inline constexpr int mrLeft = 1;
inline constexpr int mrRight = 2;

class TfrmMessage : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmMessage(QWidget* parent = nullptr);

  QFrame* Bevel1;
  QLabel* imagMain;
  QLabel* labMsg;
  QLabel* imgConfirm;  // hidden sources of the two pictures
  QLabel* ImgInfo;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  void OKBtnClick();
  void CancelBtnClick();
  // imagMain takes a copy of one of the hidden pictures.
  void ShowPicture(const QLabel* source);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;
};

extern TfrmMessage* frmMessage;

// Shows the shared box modally; returns 1 for the left button, 2 otherwise.
int ShowMessageBox(const QString& text, int kind, int buttons);

}  // namespace quillock
