#include "desktop/settings/program_password_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "platform/qt/registry_store.h"
#include "desktop/settings/password_digest.h"
#include "desktop/settings/settings_dialog.h"

namespace quillock {

ProgramPasswordDialog* frmPasswordDlg = nullptr;

namespace {

QLabel* NewPicture(const char* name, const char* iconName, QStyle::StandardPixmap fallback, QSize size,
                   QStyle* style) {
  auto* picture = new QLabel;
  picture->setObjectName(QLatin1String(name));
  const QIcon icon = QIcon::fromTheme(QLatin1String(iconName), style->standardIcon(fallback));
  const int side = qMin(size.width(), size.height());
  picture->setPixmap(icon.pixmap(side, side));
  picture->setAlignment(Qt::AlignCenter);
  picture->setFixedSize(size);
  return picture;
}

}  // namespace

ProgramPasswordDialog::ProgramPasswordDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmPasswordDlg"));
  setWindowTitle(QStringLiteral("      Password"));

  Label1 = new QLabel(QStringLiteral("Enter password:"));
  Label1->setObjectName(QStringLiteral("Label1"));
  ImgNo = NewPicture("ImgNo", "changes-prevent", QStyle::SP_MessageBoxCritical, QSize(56, 51), style());
  imgOk = NewPicture("imgOk", "changes-allow", QStyle::SP_DialogApplyButton, QSize(48, 48), style());
  imgOk->hide();
  Password = new QLineEdit;
  Password->setObjectName(QStringLiteral("Password"));
  Password->setEchoMode(QLineEdit::Password);
  Label1->setBuddy(Password);

  OKBtn = new QPushButton(QStringLiteral("OK"));
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  OKBtn->setEnabled(false);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"));
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

  // Both pictures share one place; only one of them is visible at a time.
  auto* pictures = new QGridLayout;
  pictures->addWidget(ImgNo, 0, 0, Qt::AlignCenter);
  pictures->addWidget(imgOk, 0, 0, Qt::AlignCenter);
  auto* entry = new QVBoxLayout;
  entry->addWidget(Label1);
  entry->addWidget(Password);
  auto* top = new QHBoxLayout;
  top->addLayout(pictures);
  top->addLayout(entry, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  setFixedSize(QSize(310, 111).expandedTo(sizeHint()));

  connect(Password, &QLineEdit::textChanged, this, &ProgramPasswordDialog::PasswordChange);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &ProgramPasswordDialog::CancelBtnClick);
}

ProgramPasswordDialog::~ProgramPasswordDialog() {
  if (frmPasswordDlg == this) frmPasswordDlg = nullptr;
}

bool ProgramPasswordDialog::PasswordMatches() {
  if (frmSettings == nullptr) return false;
  try {
    return DigestMatches(frmSettings->DigestOf(Password->text()), frmSettings->ReadPasswordDigest());
  } catch (const platform::RegistryError&) {
    return false;
  }
}

void ProgramPasswordDialog::PasswordChange() {
  if (frmSettings == nullptr || !frmSettings->AskForPassword->isChecked()) return;
  const bool accepted = PasswordMatches();
  ImgNo->setVisible(!accepted);
  imgOk->setVisible(accepted);
  OKBtn->setEnabled(accepted);
}

void ProgramPasswordDialog::CancelBtnClick() { reject(); }

bool ProgramPasswordCheck() {
  if (frmSettings == nullptr || !frmSettings->AskForPassword->isChecked()) return true;
  if (frmPasswordDlg == nullptr) frmPasswordDlg = new ProgramPasswordDialog;
  if (frmPasswordDlg->exec() != QDialog::Accepted) return false;
  return frmPasswordDlg->PasswordMatches();
}

}  // namespace quillock
