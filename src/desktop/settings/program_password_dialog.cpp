/*
 * Asks for the program password and shows while it is typed whether it matches the stored digest.
 * Each change of the text is hashed by the settings dialog and compared with the digest read again
 * from the store; the pictures and the OK button then change together. The start-up check repeats
 * the comparison after OK, so its answer rests on the digest and not on the button. The settings
 * dialog is held by reference and must outlive this one.
 */
#include "desktop/settings/program_password_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "desktop/settings/password_digest.h"
#include "desktop/settings/settings_dialog.h"
#include "platform/qt/registry_store.h"

namespace quillock {

namespace {

// Falls back to the style's own icon where the theme has none. The icon is asked for as a square
// of the shorter side: a size of 56 by 51 asks for 51 by 51, centred in the label.
QLabel* newPicture(const char* name, const char* iconName, QStyle::StandardPixmap fallback, QSize size,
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

ProgramPasswordDialog::ProgramPasswordDialog(SettingsDialog& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
  setObjectName(QStringLiteral("frmPasswordDlg"));
  setWindowTitle(QStringLiteral("      Password"));

  auto* label = new QLabel(QStringLiteral("Enter password:"));
  label->setObjectName(QStringLiteral("Label1"));
  m_refused = newPicture("ImgNo", "changes-prevent", QStyle::SP_MessageBoxCritical, QSize(56, 51), style());
  m_accepted = newPicture("imgOk", "changes-allow", QStyle::SP_DialogApplyButton, QSize(48, 48), style());
  // The dialog opens as refused, with OK disabled, because the check first runs when the text
  // changes.
  m_accepted->hide();
  m_password = new QLineEdit;
  m_password->setObjectName(QStringLiteral("Password"));
  m_password->setEchoMode(QLineEdit::Password);
  label->setBuddy(m_password);

  m_okButton = new QPushButton(QStringLiteral("OK"));
  m_okButton->setObjectName(QStringLiteral("OKBtn"));
  m_okButton->setDefault(true);
  m_okButton->setEnabled(false);
  auto* cancelButton = new QPushButton(QStringLiteral("Cancel"));
  cancelButton->setObjectName(QStringLiteral("CancelBtn"));

  // Both pictures share one place; only one of them is visible at a time.
  auto* pictures = new QGridLayout;
  pictures->addWidget(m_refused, 0, 0, Qt::AlignCenter);
  pictures->addWidget(m_accepted, 0, 0, Qt::AlignCenter);
  auto* entry = new QVBoxLayout;
  entry->addWidget(label);
  entry->addWidget(m_password);
  auto* top = new QHBoxLayout;
  top->addLayout(pictures);
  top->addLayout(entry, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_okButton);
  buttons->addWidget(cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  // At least 310 by 111, and larger where the font or style needs more room.
  setFixedSize(QSize(310, 111).expandedTo(sizeHint()));

  connect(m_password, &QLineEdit::textChanged, this, &ProgramPasswordDialog::checkPassword);
  connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Nothing is cached here, so a digest changed in the settings counts at the next call.
bool ProgramPasswordDialog::passwordMatches() {
  try {
    return digestMatches(m_settings.digestOf(m_password->text()), m_settings.readPasswordDigest());
  } catch (const platform::RegistryError&) {
    // A digest that cannot be read is no password anyone can give.
    return false;
  }
}

void ProgramPasswordDialog::checkPassword() {
  // With the option off there is nothing to compare, so the pictures and the button stay as they
  // are.
  if (!m_settings.options().askForPassword) return;
  const bool accepted = passwordMatches();
  m_refused->setVisible(!accepted);
  m_accepted->setVisible(accepted);
  m_okButton->setEnabled(accepted);
}

bool ProgramPasswordDialog::startUpCheck() {
  if (!m_settings.options().askForPassword) return true;
  // exec() returns once the dialog is closed, and anything but OK ends the check here without
  // another look at the digest.
  if (exec() != QDialog::Accepted) return false;
  return passwordMatches();
}

}  // namespace quillock
