#pragma once
// The one modal message box of the program. It is created once and reused, so
// whatever a call leaves unset (picture, caption, buttons) stays as the
// previous call left it.

#include <QDialog>

#include "desktop/common/message_boxes.h"

class QLabel;
class QPushButton;

namespace quillock {

class MessageDialog : public QDialog, public MessageBoxes {
  Q_OBJECT

 public:
  explicit MessageDialog(QWidget* parent = nullptr);

  // A kind or a button set other than the named ones leaves the caption,
  // the picture or the buttons as they were.
  MessageAnswer showMessage(const QString& text, MessageKind kind, MessageButtons buttons) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  void showKind(MessageKind kind);
  void layOutButtons(MessageButtons buttons);
  // The main picture takes a copy of one of the hidden pictures.
  void showPicture(const QLabel* source);

  QLabel* m_picture;
  QLabel* m_text;
  QLabel* m_informationPicture;  // hidden sources of the two pictures
  QLabel* m_confirmPicture;
  QPushButton* m_leftButton;
  QPushButton* m_rightButton;
};

}  // namespace quillock
