/*
 * Runs one reused modal box with widgets placed by hand. showMessage sets the caption and picture,
 * the text and the buttons, then blocks in exec(); the buttons, Esc and the title bar end it
 * through done() with a MessageAnswer value. Positions are designed coordinates that FontGrowth
 * scales, so a new widget has to go through grow() too.
 */
#include "desktop/common/message_dialog.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "desktop/common/font_growth.h"
#include "desktop/common/icons.h"

namespace quillock {

namespace {

// Designed coordinates: each button is 75 wide, so the left one ends at 149 and the right one
// starts at 154; with height 25 both end at 110, inside the box height of 120.
constexpr int kLeftButtonX = 74;
constexpr int kRightButtonX = 154;
constexpr int kCentredButtonX = 115;
constexpr int kButtonY = 85;

// The hidden label only stores a picture for showPicture to copy; the parent owns it.
QLabel* makePictureSource(QWidget* parent, const char* name, const QPixmap& picture) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setPixmap(picture);
  label->resize(picture.size());
  label->hide();
  return label;
}

}  // namespace

MessageDialog::MessageDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("frmMessage");
  setWindowTitle("Information");
  setModal(true);
  // A font line height of 17 or less gives factor 1; a height of 34 gives 2, and the box becomes
  // 626 x 240.
  const FontGrowth grow(*this);
  setFixedSize(grow(QSize(313, 120)));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);

  auto* frame = new QFrame(this);
  frame->setObjectName("Bevel1");
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFrameShadow(QFrame::Sunken);
  frame->setGeometry(grow(QRect(8, 8, 297, 68)));

  m_confirmPicture = makePictureSource(this, "imgConfirm", icons::confirmPicture());
  m_informationPicture = makePictureSource(this, "ImgInfo", icons::informationPicture());

  m_picture = new QLabel(this);
  m_picture->setObjectName("imagMain");
  m_picture->move(grow(QPoint(25, 25)));
  showPicture(m_informationPicture);

  m_text = new QLabel(this);
  m_text->setObjectName("labMsg");
  m_text->setGeometry(grow(QRect(80, 25, 211, 41)));
  m_text->setWordWrap(true);
  m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  m_leftButton = new QPushButton("OK", this);
  m_leftButton->setObjectName("OKBtn");
  m_leftButton->setGeometry(grow(QRect(kLeftButtonX, kButtonY, 75, 25)));
  m_leftButton->setDefault(true);
  m_leftButton->setAutoDefault(true);

  m_rightButton = new QPushButton("Cancel", this);
  m_rightButton->setObjectName("CancelBtn");
  m_rightButton->setGeometry(grow(QRect(kRightButtonX, kButtonY, 75, 25)));
  // With auto-default off, focus on this button does not take the default role from the left one.
  m_rightButton->setAutoDefault(false);

  connect(m_leftButton, &QPushButton::clicked, this, [this] { done(int(MessageAnswer::Left)); });
  connect(m_rightButton, &QPushButton::clicked, this, [this] { done(int(MessageAnswer::Right)); });
}

// Esc is the right button's key, so it does nothing while that button is
// hidden; the title-bar button still closes the box with the right result.
void MessageDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (m_rightButton->isVisible()) m_rightButton->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Closing by the title bar arrives here. The inherited reject() would end with 0, which is no
// MessageAnswer value.
void MessageDialog::reject() { done(int(MessageAnswer::Right)); }

void MessageDialog::showPicture(const QLabel* source) {
  const QPixmap picture = source->pixmap();
  m_picture->setPixmap(picture);
  // No layout manages this label, so its size must follow the picture.
  m_picture->resize(picture.size());
}

void MessageDialog::showKind(MessageKind kind) {
  // Warning and Error change the caption only; the picture stays the one last shown, at first the
  // information picture.
  switch (kind) {
    case MessageKind::Warning:
      setWindowTitle("    Warning");
      break;
    case MessageKind::Error:
      setWindowTitle("    Error");
      break;
    case MessageKind::Information:
      setWindowTitle("    Information");
      showPicture(m_informationPicture);
      break;
    case MessageKind::Confirm:
      setWindowTitle("    Confirm");
      showPicture(m_confirmPicture);
      break;
  }
}

void MessageDialog::layOutButtons(MessageButtons buttons) {
  const FontGrowth grow(*this);
  switch (buttons) {
    case MessageButtons::YesCancel:
    case MessageButtons::OKCancel:
      m_leftButton->setText(buttons == MessageButtons::YesCancel ? "Yes" : "OK");
      m_rightButton->setText("Cancel");
      // The previous call may have centred the left button and hidden the right one, so both are
      // placed and shown again.
      m_leftButton->move(grow(QPoint(kLeftButtonX, kButtonY)));
      m_rightButton->move(grow(QPoint(kRightButtonX, kButtonY)));
      m_leftButton->setVisible(true);
      m_rightButton->setVisible(true);
      break;
    case MessageButtons::OK:
      m_leftButton->setText("OK");
      m_rightButton->setText("Cancel");
      m_rightButton->setVisible(false);
      m_leftButton->move(grow(QPoint(kCentredButtonX, kButtonY)));
      m_leftButton->setVisible(true);
      break;
  }
}

MessageAnswer MessageDialog::showMessage(const QString& text, MessageKind kind, MessageButtons buttons) {
  showKind(kind);
  m_text->setText(text);
  layOutButtons(buttons);
  // The focus may still be on the right button from the previous call.
  m_leftButton->setFocus();
  return exec() == int(MessageAnswer::Left) ? MessageAnswer::Left : MessageAnswer::Right;
}

}  // namespace quillock
