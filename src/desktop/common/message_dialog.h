#pragma once
// The one modal message box of the program. It is created once and reused, so
// whatever a call leaves unset (picture, caption, buttons) stays as the
// previous call left it.

#include <QDialog>
#include <QPixmap>

#include "desktop/common/message_kinds.h"

class QFrame;
class QLabel;
class QPushButton;

namespace quillock {

class MessageDialog : public QDialog {
  Q_OBJECT

 public:
  explicit MessageDialog(QWidget* parent = nullptr);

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

extern MessageDialog* frmMessage;

// Shows the shared box modally; returns 1 for the left button, 2 otherwise.
int ShowMessageBox(const QString& text, int kind, int buttons);

}  // namespace quillock
