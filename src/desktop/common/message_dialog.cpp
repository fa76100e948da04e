#include "desktop/common/message_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "desktop/common/icons.h"
#include "desktop/common/font_growth.h"

namespace quillock {

MessageDialog* frmMessage = nullptr;

namespace {

constexpr int kLeftButtonX = 74;
constexpr int kRightButtonX = 154;
constexpr int kCentredButtonX = 115;
constexpr int kButtonY = 85;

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
  const FontGrowth grow(*this);
  setFixedSize(grow(QSize(313, 120)));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameShape(QFrame::StyledPanel);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(grow(QRect(8, 8, 297, 68)));

  imgConfirm = makePictureSource(this, "imgConfirm", Icons::ConfirmPicture());
  ImgInfo = makePictureSource(this, "ImgInfo", Icons::InformationPicture());

  imagMain = new QLabel(this);
  imagMain->setObjectName("imagMain");
  imagMain->move(grow(QPoint(25, 25)));
  ShowPicture(ImgInfo);

  labMsg = new QLabel(this);
  labMsg->setObjectName("labMsg");
  labMsg->setGeometry(grow(QRect(80, 25, 211, 41)));
  labMsg->setWordWrap(true);
  labMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setGeometry(grow(QRect(kLeftButtonX, kButtonY, 75, 25)));
  OKBtn->setDefault(true);
  OKBtn->setAutoDefault(true);

  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setGeometry(grow(QRect(kRightButtonX, kButtonY, 75, 25)));
  CancelBtn->setAutoDefault(false);

  connect(OKBtn, &QPushButton::clicked, this, &MessageDialog::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &MessageDialog::CancelBtnClick);
}

void MessageDialog::OKBtnClick() { done(mrLeft); }

void MessageDialog::CancelBtnClick() { done(mrRight); }

// Esc is the right button's key, so it does nothing while that button is
// hidden; the title-bar button still closes the box with the right result.
void MessageDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (CancelBtn->isVisible()) CancelBtnClick();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void MessageDialog::reject() { done(mrRight); }

void MessageDialog::ShowPicture(const QLabel* source) {
  const QPixmap picture = source->pixmap();
  imagMain->setPixmap(picture);
  imagMain->resize(picture.size());
}

int ShowMessageBox(const QString& text, int kind, int buttons) {
  MessageDialog* box = frmMessage;
  const FontGrowth grow(*box);
  switch (kind) {
    case mkWarning:
      box->setWindowTitle("    Warning");
      break;
    case mkError:
      box->setWindowTitle("    Error");
      break;
    case mkInformation:
      box->setWindowTitle("    Information");
      box->ShowPicture(box->ImgInfo);
      break;
    case mkConfirm:
      box->setWindowTitle("    Confirm");
      box->ShowPicture(box->imgConfirm);
      break;
    default:
      break;
  }

  box->labMsg->setText(text);

  switch (buttons) {
    case mbYesCancel:
    case mbOKCancel:
      box->OKBtn->setText(buttons == mbYesCancel ? "Yes" : "OK");
      box->CancelBtn->setText("Cancel");
      box->OKBtn->move(grow(QPoint(kLeftButtonX, kButtonY)));
      box->CancelBtn->move(grow(QPoint(kRightButtonX, kButtonY)));
      box->OKBtn->setVisible(true);
      box->CancelBtn->setVisible(true);
      break;
    case mbOKOnly:
      box->OKBtn->setText("OK");
      box->CancelBtn->setText("Cancel");
      box->CancelBtn->setVisible(false);
      box->OKBtn->move(grow(QPoint(kCentredButtonX, kButtonY)));
      box->OKBtn->setVisible(true);
      break;
    default:
      break;
  }

  box->OKBtn->setFocus();
  return box->exec() == mrLeft ? mrLeft : mrRight;
}

}  // namespace quillock
