#include "desktop/settings/settings_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/qt/registry_store.h"
#include "desktop/settings/password_digest.h"
#include "desktop/common/message_kinds.h"

namespace quillock {

SettingsDialog* frmSettings = nullptr;

namespace {

const QSize kClientSize(419, 233);

// The key strengths offered, in the order of their stored index.
constexpr const char* kKeyStrengthCaptions[] = {
    "Interactive (64 MiB, 2 passes)",
    "Moderate (256 MiB, 3 passes)",
    "Sensitive (1 GiB, 4 passes)",
};
constexpr int kDefaultKeyStrength = ProgramOptions().keyStrength;

QCheckBox* NewCheckBox(const char* name, const QString& caption) {
  auto* box = new QCheckBox(caption);
  box->setObjectName(QLatin1String(name));
  return box;
}

QLineEdit* NewPasswordEdit(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QLatin1String(name));
  // Asterisks whatever "Show passwords" says: this is the program's own password.
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

QPushButton* NewButton(const char* name, const QString& caption, const char* iconName,
                       QStyle::StandardPixmap fallback, QStyle* style) {
  auto* button = new QPushButton(QIcon::fromTheme(QLatin1String(iconName), style->standardIcon(fallback)),
                                 caption);
  button->setObjectName(QLatin1String(name));
  return button;
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent), store_(QString()) {
  setObjectName(QStringLiteral("frmSettings"));
  setWindowTitle(QStringLiteral("       Settings"));
  BuildControls();
  RegisterOptions();
  // The options must hold their stored values before any other window reads them.
  store_.Restore();
  AskForPasswordClick();
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    if (!store_.SavedSinceRestore()) store_.Save();
  });
}

SettingsDialog::~SettingsDialog() {
  if (!store_.SavedSinceRestore()) store_.Save();
  if (frmSettings == this) frmSettings = nullptr;
}

void SettingsDialog::BuildControls() {
  KeepDate = NewCheckBox("KeepDate", QStringLiteral("Keep date for encrypted files"));
  MarkHidden = NewCheckBox("MarkHidden", QStringLiteral("Mark encrypted files as hidden after encryption"));
  EncDirs = NewCheckBox("EncDirs", QStringLiteral("Enable encrypting entire directories"));
  ShowPasswords = NewCheckBox("ShowPasswords", QStringLiteral("Show passwords (don't use asterisks)"));
  ClearPasswords = NewCheckBox("ClearPasswords", QStringLiteral("Clear password box after operation"));
  AskForPassword = NewCheckBox("AskForPassword", QStringLiteral("Ask for program password"));
  edPass = NewPasswordEdit("edPass");
  edPass2 = NewPasswordEdit("edPass2");

  cmbKeyStrength = new QComboBox;
  cmbKeyStrength->setObjectName(QStringLiteral("cmbKeyStrength"));
  for (const char* caption : kKeyStrengthCaptions) cmbKeyStrength->addItem(QString::fromLatin1(caption));
  cmbKeyStrength->setCurrentIndex(kDefaultKeyStrength);
  cmbKeyStrength->setToolTip(QStringLiteral(
      "How much memory and time turning a password into the key of an AES-256 GCM file takes. "
      "More makes guessing the password slower; decrypting needs as much again."));
  labKeyStrength = new QLabel(QStringLiteral("&Key strength"));
  labKeyStrength->setObjectName(QStringLiteral("labKeyStrength"));
  labKeyStrength->setBuddy(cmbKeyStrength);

  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  auto* mainPage = new QVBoxLayout(TabSheet1);
  mainPage->addWidget(KeepDate);
  mainPage->addWidget(MarkHidden);
  mainPage->addWidget(EncDirs);
  auto* strengthRow = new QHBoxLayout;
  strengthRow->addWidget(labKeyStrength);
  strengthRow->addWidget(cmbKeyStrength, 1);
  mainPage->addLayout(strengthRow);
  mainPage->addStretch(1);

  TabSheet2 = new QWidget;
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  auto* passwordPage = new QVBoxLayout(TabSheet2);
  passwordPage->addWidget(ShowPasswords);
  passwordPage->addWidget(ClearPasswords);
  passwordPage->addWidget(AskForPassword);
  auto* passwordRows = new QGridLayout;
  auto* label1 = new QLabel(QStringLiteral("Enter program password"));
  auto* label2 = new QLabel(QStringLiteral("Confirm  password"));
  label1->setBuddy(edPass);
  label2->setBuddy(edPass2);
  passwordRows->addWidget(label1, 0, 0);
  passwordRows->addWidget(edPass, 0, 1);
  passwordRows->addWidget(label2, 1, 0);
  passwordRows->addWidget(edPass2, 1, 1);
  passwordRows->setContentsMargins(20, 4, 0, 0);
  passwordPage->addLayout(passwordRows);
  passwordPage->addStretch(1);

  PG = new QTabWidget;
  PG->setObjectName(QStringLiteral("PG"));
  PG->setAccessibleName(QStringLiteral("Settings pages"));
  PG->addTab(TabSheet1, QStringLiteral("Main"));
  PG->addTab(TabSheet2, QStringLiteral("Passwords"));

  btnOK = NewButton("btnOK", QStringLiteral("&OK"), "dialog-ok", QStyle::SP_DialogOkButton, style());
  btnCancel = NewButton("btnCancel", QStringLiteral("&Cancel"), "dialog-cancel",
                        QStyle::SP_DialogCancelButton, style());
  btnOK->setDefault(true);
  auto* buttons = new QVBoxLayout;
  buttons->setContentsMargins(0, PG->tabBar()->sizeHint().height(), 0, 0);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addStretch(1);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(PG, 1);
  layout->addLayout(buttons);
  setFixedSize(kClientSize.expandedTo(sizeHint()));

  connect(btnOK, &QPushButton::clicked, this, &SettingsDialog::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &SettingsDialog::btnCancelClick);
  connect(AskForPassword, &QCheckBox::toggled, this, &SettingsDialog::AskForPasswordClick);
  connect(PG, &QTabWidget::currentChanged, this, [this] { update(); });
}

ProgramOptions SettingsDialog::Options() const {
  ProgramOptions options;
  options.keepDate = KeepDate->isChecked();
  options.markHidden = MarkHidden->isChecked();
  options.encDirs = EncDirs->isChecked();
  options.showPasswords = ShowPasswords->isChecked();
  options.clearPasswords = ClearPasswords->isChecked();
  options.askForPassword = AskForPassword->isChecked();
  options.keyStrength = KeyStrengthIndex();
  return options;
}

void SettingsDialog::ShowOptions(const ProgramOptions& options) {
  KeepDate->setChecked(options.keepDate);
  MarkHidden->setChecked(options.markHidden);
  EncDirs->setChecked(options.encDirs);
  ShowPasswords->setChecked(options.showPasswords);
  ClearPasswords->setChecked(options.clearPasswords);
  AskForPassword->setChecked(options.askForPassword);
  cmbKeyStrength->setCurrentIndex(options.keyStrength);
}

void SettingsDialog::RegisterOptions() {
  RegisterProgramOptions(
      store_, [this] { return Options(); },
      [this](const ProgramOptions& options) { ShowOptions(options); });
}

int SettingsDialog::KeyStrengthIndex() const { return cmbKeyStrength->currentIndex(); }

void SettingsDialog::showEvent(QShowEvent* event) {
  // A window restored from the task bar is not shown anew.
  if (!event->spontaneous()) {
    store_.Restore();
    FormShow();
  }
  QDialog::showEvent(event);
}

void SettingsDialog::FormShow() {
  PG->setCurrentWidget(TabSheet1);
  try {
    if (!ReadPasswordDigest().empty()) {
      edPass->setText(kEnteredPlaceholder);
      edPass2->setText(kEnteredPlaceholder);
    }
  } catch (const platform::RegistryError& error) {
    platform::ReportRegistryError(QString::fromStdString(error.what()));
  }
  OkPressed = false;
  ShownState.options = Options();
  ShownState.pass = edPass->text();
  ShownState.pass2 = edPass2->text();
  AskForPasswordClick();
}

void SettingsDialog::AskForPasswordClick() {
  edPass->setEnabled(AskForPassword->isChecked());
  edPass2->setEnabled(AskForPassword->isChecked());
}

void SettingsDialog::btnOKClick() {
  OkPressed = true;
  close();
}

void SettingsDialog::btnCancelClick() {
  OkPressed = false;
  ShowOptions(ShownState.options);
  edPass->setText(ShownState.pass);
  edPass2->setText(ShownState.pass2);
  cancelling_ = true;
  close();
  cancelling_ = false;
}

void SettingsDialog::reject() { btnCancelClick(); }

void SettingsDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    btnCancelClick();
    return;
  }
  QDialog::keyPressEvent(event);
}

void SettingsDialog::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  store_.Save();
  FormClose();
  event->accept();
  QDialog::done(OkPressed ? QDialog::Accepted : QDialog::Rejected);
}

// The password checks guard every way out but Cancel: OK and the title-bar
// button alike. Without them the dialog could close with "Ask for program
// password" on and no usable password stored, which locks the person out at
// the next start. For the same reason "<entered>" only counts as a password
// while a digest is stored.
bool SettingsDialog::FormCloseQuery() {
  if (cancelling_ || !AskForPassword->isChecked()) return true;
  const QString pass = edPass->text();
  const bool blank = pass.isEmpty() || (pass == kEnteredPlaceholder && StoredDigestIsEmpty());
  if (blank) {
    ShowMessage(QStringLiteral("The Password can't be blank!"), mkInformation, mbOKOnly);
    edPass->setFocus();
    return false;
  }
  if (pass != edPass2->text()) {
    ShowMessage(QStringLiteral("The password and confirmation password do not match."), mkInformation,
                mbOKOnly);
    edPass->setFocus();
    return false;
  }
  return true;
}

void SettingsDialog::FormClose() { SavePasswordDigest(edPass->text(), AskForPassword->isChecked()); }

bool SettingsDialog::StoredDigestIsEmpty() {
  try {
    return ReadPasswordDigest().empty();
  } catch (const platform::RegistryError&) {
    return true;
  }
}

std::string SettingsDialog::ReadPasswordDigest() { return ReadStoredDigest(); }

std::string SettingsDialog::DigestOf(const QString& text) { return ProgramPasswordDigest(Hasher, text); }

void SettingsDialog::SavePasswordDigest(const QString& text, bool ask) {
  try {
    if (!ask) {
      WriteStoredDigest(std::string());
    } else if (text != kEnteredPlaceholder) {
      WriteStoredDigest(DigestOf(text));
    }
  } catch (const platform::RegistryError& error) {
    platform::ReportRegistryError(QString::fromStdString(error.what()));
  }
}

int SettingsDialog::ShowMessage(const QString& text, int kind, int buttons) {
  if (showMessageBox) return showMessageBox(text, kind, buttons);
  QMessageBox::information(this, windowTitle().trimmed(), text);
  return 1;
}

}  // namespace quillock
