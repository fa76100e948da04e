/*
 * Keeps the program's options in its own controls: options() gathers them, showOptions() sets
 * them, and the property store works through that pair. The constructor restores the stored
 * values, so options() can answer before the dialog is ever shown. Each opening restores them
 * again, puts a placeholder in the password edits if a digest is stored, and takes a snapshot for
 * Cancel. OK, Cancel, Esc and the title-bar button all lead to closeEvent, which checks the
 * password, saves the options and then the digest, and sets the dialog's result.
 */
#include "desktop/settings/settings_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "desktop/settings/password_digest.h"
#include "desktop/settings/password_meter.h"
#include "platform/qt/registry_store.h"

namespace quillock {

namespace {

const QSize kClientSize(419, 233);

// Made without a parent, like the other controls built here; the layout it joins gives it one,
// which then owns and deletes it.
QCheckBox* newCheckBox(const char* name, const QString& caption) {
  auto* box = new QCheckBox(caption);
  box->setObjectName(QLatin1String(name));
  return box;
}

QLineEdit* newPasswordEdit(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QLatin1String(name));
  // Asterisks whatever "Show passwords" says: this is the program's own password.
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

QPushButton* newButton(const char* name, const QString& caption, const char* iconName,
                       QStyle::StandardPixmap fallback, QStyle* style) {
  auto* button =
      new QPushButton(QIcon::fromTheme(QLatin1String(iconName), style->standardIcon(fallback)), caption);
  button->setObjectName(QLatin1String(name));
  return button;
}

QComboBox* newKeyStrengthList() {
  auto* list = new QComboBox;
  list->setObjectName(QStringLiteral("cmbKeyStrength"));
  // Items go in by index, so the list position, the stored "KeyStrength" figure and the enum's
  // value must be the same number; showOptions casts the enum straight to a position.
  for (int index = 0; index < kKeyStrengthCount; ++index) list->addItem(keyStrengthCaption(keyStrengthAt(index)));
  list->setCurrentIndex(int(kDefaultKeyStrength));
  list->setToolTip(QStringLiteral(
      "How much memory and time turning a password into the key of an AES-256 GCM file takes. "
      "More makes guessing the password slower; decrypting needs as much again."));
  return list;
}

// A sentence or two about a setting, wrapped within the page: the page's
// other rows set its width, and it asks for the lines it takes at the width
// of widthGuide.
QLabel* newExplanation(const char* name, const QString& text, const QWidget* widthGuide) {
  auto* label = new QLabel(text);
  label->setObjectName(QLatin1String(name));
  label->setWordWrap(true);
  // Ignored takes the text's own width out of the layout's reckoning; otherwise a long text could
  // widen the page and with it the whole dialog.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The guide must already have its caption, since its size hint is read now. Both callers pass
  // m_markHidden, which buildControls makes near its start.
  label->setMinimumHeight(label->heightForWidth(widthGuide->sizeHint().width()));
  return label;
}

// The range holds for values set by code as well as typed ones: setValue moves a figure outside it
// to the nearer bound.
QSpinBox* newFigureBox(const char* name, std::uint32_t minimum, std::uint32_t maximum, const QString& suffix) {
  auto* box = new QSpinBox;
  box->setObjectName(QLatin1String(name));
  box->setRange(int(minimum), int(maximum));
  box->setSuffix(suffix);
  return box;
}

}  // namespace

SettingsDialog::SettingsDialog(MessageBoxes& messages, QWidget* parent)
    : QDialog(parent), m_messages(messages), m_store(QString()) {
  setObjectName(QStringLiteral("frmSettings"));
  setWindowTitle(QStringLiteral("       Settings"));
  // The controls come before the registration and the restore, because the registered getters and
  // setters use every option control.
  buildControls();
  registerProgramOptions(
      m_store, [this] { return options(); }, [this](const ProgramOptions& options) { showOptions(options); });
  // The options must hold their stored values before any other window reads them.
  m_store.restore();
  // The check box reports only changes. When the stored value is off, as the box was built, no
  // signal comes, and without this call the password edits would stay enabled.
  enablePasswordEdits();
  // The destructor makes the same check, for a dialog that goes away without the application
  // quitting. Passing this as the context drops the connection if the dialog is destroyed first.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    if (!m_store.savedSinceRestore()) m_store.save();
  });
}

SettingsDialog::~SettingsDialog() {
  // The store's getters read the check boxes and lists, which are child widgets deleted later by
  // the base class's destructor, so this is the last place where a save can still reach them.
  if (!m_store.savedSinceRestore()) m_store.save();
}

void SettingsDialog::buildControls() {
  m_keepDate = newCheckBox("KeepDate", QStringLiteral("Keep date for encrypted files"));
  m_markHidden = newCheckBox("MarkHidden", QStringLiteral("Mark encrypted files as hidden after encryption"));
  m_encDirs = newCheckBox("EncDirs", QStringLiteral("Enable encrypting entire directories"));
  m_showPasswords = newCheckBox("ShowPasswords", QStringLiteral("Show passwords (don't use asterisks)"));
  m_clearPasswords = newCheckBox("ClearPasswords", QStringLiteral("Clear password box after operation"));
  m_askForPassword = newCheckBox("AskForPassword", QStringLiteral("Ask for program password"));
  m_password = newPasswordEdit("edPass");
  m_confirmation = newPasswordEdit("edPass2");
  m_keyStrength = newKeyStrengthList();
  auto* keyStrengthLabel = new QLabel(QStringLiteral("&Key strength"));
  keyStrengthLabel->setObjectName(QStringLiteral("labKeyStrength"));
  keyStrengthLabel->setBuddy(m_keyStrength);

  m_mainPage = new QWidget;
  m_mainPage->setObjectName(QStringLiteral("TabSheet1"));
  auto* mainPage = new QVBoxLayout(m_mainPage);
  mainPage->addWidget(m_keepDate);
  mainPage->addWidget(m_markHidden);
  mainPage->addWidget(m_encDirs);
  auto* strengthRow = new QHBoxLayout;
  strengthRow->addWidget(keyStrengthLabel);
  strengthRow->addWidget(m_keyStrength, 1);
  mainPage->addLayout(strengthRow);
  mainPage->addLayout(buildKdfLimitRows());
  mainPage->addStretch(1);

  auto* passwordsPage = new QWidget;
  passwordsPage->setObjectName(QStringLiteral("TabSheet2"));
  auto* passwords = new QVBoxLayout(passwordsPage);
  passwords->addWidget(m_showPasswords);
  passwords->addWidget(m_clearPasswords);
  passwords->addWidget(m_askForPassword);
  auto* passwordRows = new QGridLayout;
  auto* passwordLabel = new QLabel(QStringLiteral("Enter program password"));
  auto* confirmationLabel = new QLabel(QStringLiteral("Confirm  password"));
  passwordLabel->setBuddy(m_password);
  confirmationLabel->setBuddy(m_confirmation);
  passwordRows->addWidget(passwordLabel, 0, 0);
  passwordRows->addWidget(m_password, 0, 1);
  passwordRows->addWidget(confirmationLabel, 1, 0);
  passwordRows->addWidget(m_confirmation, 1, 1);
  // The placeholder for a stored password is no password to measure.
  auto* strength = new PasswordMeter;
  // textChanged also comes for setText, so filling in the placeholder on opening passes an empty
  // text and clears the meter.
  connect(m_password, &QLineEdit::textChanged, strength, [strength](const QString& text) {
    strength->showStrengthOf(text == kEnteredPlaceholder ? QString() : text);
  });
  passwordRows->addWidget(strength, 2, 0, 1, 2);
  passwordRows->setContentsMargins(20, 4, 0, 0);
  passwords->addLayout(passwordRows);
  passwords->addWidget(newExplanation(
      "labProgramPasswordNote",
      QStringLiteral("The program password only keeps others from casually starting Quillock. It protects "
                     "no file: it is stored as an unsalted MD5 digest in your settings, which anyone using "
                     "your account can read or edit. Do not use it as a file password."),
      m_markHidden));
  passwords->addStretch(1);

  m_pages = new QTabWidget;
  m_pages->setObjectName(QStringLiteral("PG"));
  m_pages->setAccessibleName(QStringLiteral("Settings pages"));
  m_pages->addTab(m_mainPage, QStringLiteral("Main"));
  m_pages->addTab(passwordsPage, QStringLiteral("Passwords"));

  auto* okButton = newButton("btnOK", QStringLiteral("&OK"), "dialog-ok", QStyle::SP_DialogOkButton, style());
  auto* cancelButton = newButton("btnCancel", QStringLiteral("&Cancel"), "dialog-cancel",
                                 QStyle::SP_DialogCancelButton, style());
  okButton->setDefault(true);
  auto* buttons = new QVBoxLayout;
  // The margin is as high as the tab bar, so the buttons start level with the page and not with
  // its tabs.
  buttons->setContentsMargins(0, m_pages->tabBar()->sizeHint().height(), 0, 0);
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  buttons->addStretch(1);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_pages, 1);
  layout->addLayout(buttons);
  // The size hint can only enlarge the dialog: a hint of 450 by 200 gives 450 by 233. It is taken
  // after all rows are in the layout, since a fixed size does not follow later additions.
  setFixedSize(kClientSize.expandedTo(sizeHint()));

  connect(okButton, &QPushButton::clicked, this, &SettingsDialog::acceptChanges);
  connect(cancelButton, &QPushButton::clicked, this, &SettingsDialog::cancelChanges);
  // toggled also comes when code changes the box, so a restore or a Cancel that flips it brings
  // the edits along.
  connect(m_askForPassword, &QCheckBox::toggled, this, &SettingsDialog::enablePasswordEdits);
  connect(m_pages, &QTabWidget::currentChanged, this, [this] { update(); });
}

// The limit on what a container's header may ask of a decryption, with what
// it is for: the header is not secret, so anyone can make it ask for more.
QLayout* SettingsDialog::buildKdfLimitRows() {
  // The bounds are the same constants that the stored figures are checked against, so a figure
  // accepted from the store fits its box unchanged.
  m_kdfLimitMemory = newFigureBox("spnKdfLimitMemory", aead::kMinLimitMemoryMiB, aead::kMaxLimitMemoryMiB,
                                  QStringLiteral(" MiB"));
  m_kdfLimitPasses = newFigureBox("spnKdfLimitPasses", aead::kMinLimitPasses, aead::kMaxLimitPasses,
                                  QStringLiteral(" passes"));
  // The step applies to the arrows only; a figure between two steps can still be typed.
  m_kdfLimitMemory->setSingleStep(64);
  // A spin box starts at the low end of its range, so the defaults are set here for the case that
  // nothing is stored.
  const ProgramOptions defaults;
  m_kdfLimitMemory->setValue(int(defaults.kdfLimitMemoryMiB));
  m_kdfLimitPasses->setValue(int(defaults.kdfLimitPasses));
  auto* label = new QLabel(QStringLiteral("&Decryption limit"));
  label->setObjectName(QStringLiteral("labKdfLimit"));
  label->setBuddy(m_kdfLimitMemory);
  const aead::KdfLimit standard = aead::DefaultKdfLimit();
  // Each arg() fills the lowest-numbered marker still left, so the calls must keep the order of %1
  // to %5.
  auto* explanation = newExplanation(
      "labKdfLimitHelp",
      QStringLiteral("The most a file's key derivation may ask of a decryption (%1 to %2 MiB, %3 to %4 "
                     "passes; normally %5). Anyone can edit a file to make each wrong password cost minutes: "
                     "a file asking for more is skipped and named. Raise it only for a file you trust.")
          .arg(aead::kMinLimitMemoryMiB)
          .arg(aead::kMaxLimitMemoryMiB)
          .arg(aead::kMinLimitPasses)
          .arg(aead::kMaxLimitPasses)
          .arg(QString::fromStdString(aead::CostText(standard.memoryKiB, standard.passes))),
      m_markHidden);
  m_kdfLimitMemory->setAccessibleName(QStringLiteral("Decryption limit, memory"));
  m_kdfLimitPasses->setAccessibleName(QStringLiteral("Decryption limit, passes"));
  // Both boxes carry the explanation, because a screen reader does not connect a plain label with
  // the field above it.
  m_kdfLimitMemory->setAccessibleDescription(explanation->text());
  m_kdfLimitPasses->setAccessibleDescription(explanation->text());

  auto* passesLabel = new QLabel(QStringLiteral("a&nd"));
  passesLabel->setObjectName(QStringLiteral("labKdfLimitPasses"));
  passesLabel->setBuddy(m_kdfLimitPasses);

  auto* rows = new QGridLayout;
  rows->addWidget(label, 0, 0);
  rows->addWidget(m_kdfLimitMemory, 0, 1);
  rows->addWidget(passesLabel, 0, 2);
  rows->addWidget(m_kdfLimitPasses, 0, 3);
  // The explanation runs under all four columns; the two spin boxes share whatever width is left
  // over.
  rows->addWidget(explanation, 1, 0, 1, 4);
  rows->setColumnStretch(1, 1);
  rows->setColumnStretch(3, 1);
  return rows;
}

// Built anew from the controls on each call. While the dialog is open, a caller therefore sees a
// ticked box before OK is pressed, and sees it unticked again after Cancel.
ProgramOptions SettingsDialog::options() const {
  ProgramOptions options;
  options.keepDate = m_keepDate->isChecked();
  options.markHidden = m_markHidden->isChecked();
  options.encDirs = m_encDirs->isChecked();
  options.showPasswords = m_showPasswords->isChecked();
  options.clearPasswords = m_clearPasswords->isChecked();
  options.askForPassword = m_askForPassword->isChecked();
  options.keyStrength = keyStrengthAt(m_keyStrength->currentIndex());
  options.kdfLimitMemoryMiB = std::uint32_t(m_kdfLimitMemory->value());
  options.kdfLimitPasses = std::uint32_t(m_kdfLimitPasses->value());
  return options;
}

// The store's setters call options(), change one member and pass the result here. An option left
// out of options() would thus fall back to its default whenever any other one is restored, so both
// methods must cover the same members.
void SettingsDialog::showOptions(const ProgramOptions& options) {
  m_keepDate->setChecked(options.keepDate);
  m_markHidden->setChecked(options.markHidden);
  m_encDirs->setChecked(options.encDirs);
  m_showPasswords->setChecked(options.showPasswords);
  m_clearPasswords->setChecked(options.clearPasswords);
  m_askForPassword->setChecked(options.askForPassword);
  m_keyStrength->setCurrentIndex(int(options.keyStrength));
  m_kdfLimitMemory->setValue(int(options.kdfLimitMemoryMiB));
  m_kdfLimitPasses->setValue(int(options.kdfLimitPasses));
}

void SettingsDialog::showEvent(QShowEvent* event) {
  // A window restored from the task bar is not shown anew.
  if (!event->spontaneous()) {
    // The restore comes before prepareToShow, which takes its snapshot from the controls, and both
    // come before the window appears.
    m_store.restore();
    prepareToShow();
  }
  QDialog::showEvent(event);
}

void SettingsDialog::prepareToShow() {
  m_pages->setCurrentWidget(m_mainPage);
  try {
    // A digest cannot be turned back into its text, so the placeholder stands in for it in both
    // edits. They then match each other, and savePasswordDigest leaves the stored digest alone. If
    // the read fails, the dialog still opens, after the report.
    if (!readPasswordDigest().empty()) {
      m_password->setText(kEnteredPlaceholder);
      m_confirmation->setText(kEnteredPlaceholder);
    }
  } catch (const platform::RegistryError& error) {
    platform::ReportRegistryError(QString::fromStdString(error.what()));
  }
  // Cleared on each opening, so that an earlier OK does not make a later close by the title bar
  // count as accepted.
  m_okPressed = false;
  // Taken once the restored options and the placeholder are in place, as Cancel puts back exactly
  // these values.
  m_shown = {options(), m_password->text(), m_confirmation->text()};
  enablePasswordEdits();
}

// Only the enabled state changes; the texts stay, so unticking the box and ticking it again loses
// nothing typed.
void SettingsDialog::enablePasswordEdits() {
  m_password->setEnabled(m_askForPassword->isChecked());
  m_confirmation->setEnabled(m_askForPassword->isChecked());
}

void SettingsDialog::acceptChanges() {
  // Set before close(), which runs closeEvent at once; the flag decides the result given there.
  // The checks and the saving are left to closeEvent.
  m_okPressed = true;
  close();
}

void SettingsDialog::cancelChanges() {
  m_okPressed = false;
  // The controls go back before close(), because closeEvent saves whatever they hold, on Cancel
  // too.
  showOptions(m_shown.options);
  m_password->setText(m_shown.password);
  m_confirmation->setText(m_shown.confirmation);
  // Raised for this one close only: the password checks let it through, while a later close by the
  // title bar is checked again.
  m_cancelling = true;
  close();
  m_cancelling = false;
}

// The base class's reject would leave the changed controls as they are, and other windows read
// them as the options in force.
void SettingsDialog::reject() { cancelChanges(); }

void SettingsDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    cancelChanges();
    return;
  }
  // Other keys keep their usual meaning in a dialog; Enter, for one, presses the default button,
  // OK.
  QDialog::keyPressEvent(event);
}

void SettingsDialog::closeEvent(QCloseEvent* event) {
  // A refused close saves nothing and leaves the window open with its texts, ready to be
  // corrected.
  if (!passwordChecksAllowClosing()) {
    event->ignore();
    return;
  }
  m_store.save();
  // The digest follows the check box as it stands now, so closing with the box unticked clears the
  // stored digest.
  savePasswordDigest(m_password->text(), m_askForPassword->isChecked());
  event->accept();
  // done() is called directly because reject() would lead back into cancelChanges and a second
  // close(). The base class's closeEvent is left out for the same reason: it calls reject().
  QDialog::done(m_okPressed ? QDialog::Accepted : QDialog::Rejected);
}

// The password checks guard every way out but Cancel: OK and the title-bar
// button alike. Without them the dialog could close with "Ask for program
// password" on and no usable password stored, which locks the person out at
// the next start. For the same reason "<entered>" only counts as a password
// while a digest is stored.
bool SettingsDialog::passwordChecksAllowClosing() {
  // With the box unticked no password is asked for at start-up, so whatever the edits hold may
  // pass.
  if (m_cancelling || !m_askForPassword->isChecked()) return true;
  const QString password = m_password->text();
  // The store is read only when the text is the placeholder; an empty text is blank without it,
  // and a typed one needs no look at the old digest.
  const bool blank = password.isEmpty() || (password == kEnteredPlaceholder && storedDigestIsEmpty());
  if (blank) {
    m_messages.showMessage(QStringLiteral("The Password can't be blank!"), MessageKind::Information,
                           MessageButtons::OK);
    m_password->setFocus();
    return false;
  }
  // Untouched edits both hold "<entered>" and pass. A new password typed in the first alone is
  // compared with "<entered>" in the second and refused.
  if (password != m_confirmation->text()) {
    m_messages.showMessage(QStringLiteral("The password and confirmation password do not match."),
                           MessageKind::Information, MessageButtons::OK);
    m_password->setFocus();
    return false;
  }
  return true;
}

// A digest that cannot be read counts as none: the placeholder is then no
// password. The failure itself was reported when the dialog was shown.
bool SettingsDialog::storedDigestIsEmpty() {
  try {
    return readPasswordDigest().empty();
  } catch (const platform::RegistryError&) {
    return true;
  }
}

std::string SettingsDialog::readPasswordDigest() { return readStoredDigest(); }

// One hasher serves both dialogs in turn; it is wiped after each digest, so nothing of one text
// carries over into the next.
std::string SettingsDialog::digestOf(const QString& text) { return programPasswordDigest(m_hasher, text); }

void SettingsDialog::savePasswordDigest(const QString& text, bool ask) {
  try {
    // ask is tested before the text, so the placeholder does not keep a digest once the box is
    // unticked. With the box ticked, "<entered>" writes nothing, while a typed "abc" replaces the
    // stored value with its own 16 bytes.
    if (!ask) {
      writeStoredDigest(std::string());
    } else if (text != kEnteredPlaceholder) {
      writeStoredDigest(digestOf(text));
    }
  } catch (const platform::RegistryError& error) {
    // The failure goes no further than this report: closeEvent carries on and closes the dialog,
    // with the options already handed to the store.
    platform::ReportRegistryError(QString::fromStdString(error.what()));
  }
}

}  // namespace quillock
