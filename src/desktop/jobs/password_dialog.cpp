#include "desktop/jobs/password_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QButtonGroup>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "base/secure_wipe.h"
#include "desktop/common/error_report.h"
#include "desktop/jobs/job_relay.h"
#include "desktop/jobs/overwrite_prompt.h"
#include "desktop/jobs/worker_thread.h"
#include "desktop/settings/password_meter.h"
#include "jobs/age_container.h"
#include "jobs/jobs.h"
#ifdef QUILLOCK_KEYS
#include "desktop/keys/passphrase_prompt.h"
#include "desktop/keys/recipients_picker.h"
#include "jobs/key_store.h"
#endif

namespace quillock {

namespace {

// The "Total files" bar follows the job's bytes in this many steps, so that
// it moves on a single large file too.
constexpr int kTotalBarSteps = 1000;
// The bars' width in average characters of the dialog's font, so that the
// dialog grows with the font and the scale instead of clipping: room for the
// longest progress text, "100% of file, 100% of all, 1138.9 MB/s, done in
// 59 min 59 s", on one line.
constexpr int kBarWidthInCharacters = 64;
// The recipients list's height in lines of the dialog's font.
constexpr int kRecipientRowsShown = 5;

QIcon themed(const char* name, QStyle::StandardPixmap fallback) {
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
  return icon.isNull() ? QApplication::style()->standardIcon(fallback) : icon;
}

QLabel* makeLabel(const char* name, const QString& text = QString()) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  return label;
}

// A label whose text changes during a job (file names, the progress text):
// its width follows the dialog, never the text, so a long name is cut
// instead of making the dialog jump.
QLabel* makeStatusLabel(const char* name, const QString& text = QString()) {
  QLabel* label = makeLabel(name, text);
  label->setTextFormat(Qt::PlainText);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  label->setMinimumHeight(label->fontMetrics().height());
  return label;
}

// A label that says something about the job in a sentence or two: wrapped
// to the dialog's width rather than widening it or being cut.
QLabel* makeNoteLabel(const char* name) {
  QLabel* label = makeLabel(name);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QString legacyFormatWarning() {
  return QStringLiteral(
      "A legacy format: the file holds the password's MD5, and changes go undetected.");
}

// What the job does with the files it starts from, in the mode's words.
QString sourceActionNote(SourceFileAction action, JobMode mode) {
  const QString files = mode == JobMode::Encrypt ? QStringLiteral("The original files")
                                                 : QStringLiteral("The encrypted files");
  const QString after = mode == JobMode::Encrypt ? QStringLiteral("encryption") : QStringLiteral("decryption");
  switch (action) {
    case SourceFileAction::Leave: return QStringLiteral("%1 will be kept.").arg(files);
    case SourceFileAction::Delete: return QStringLiteral("%1 will be deleted after %2.").arg(files, after);
    case SourceFileAction::Shred: return QStringLiteral("%1 will be shredded after %2.").arg(files, after);
  }
  return QString();
}

QLineEdit* makeEdit(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  // Masked text shows asterisks, whatever the style's own mask character.
  edit->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
  return edit;
}

QProgressBar* makeBar(const char* name) {
  auto* bar = new QProgressBar;
  bar->setObjectName(name);
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setMinimumWidth(bar->fontMetrics().averageCharWidth() * kBarWidthInCharacters);
  return bar;
}

QPushButton* makeButton(const char* name, const QString& text, const QIcon& icon) {
  auto* button = new QPushButton(icon, text);
  button->setObjectName(name);
  // Enter presses the button that has the focus, elsewhere the default one.
  button->setAutoDefault(true);
  return button;
}

void describe(QWidget* widget, const QString& name, const QString& description) {
  widget->setAccessibleName(name);
  widget->setAccessibleDescription(description);
}

}  // namespace

PasswordDialog::PasswordDialog(MessageBoxes& messages, QWidget* parent) : QDialog(parent), m_messages(messages) {
  setObjectName("frmPass");
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  auto* passwords = new QGroupBox("  Enter password");
  passwords->setObjectName("gb0");
  m_passwords = passwords;
  m_toPassword = new QRadioButton("&Password");
  m_toPassword->setObjectName("rbPassword");
  m_toPassword->setChecked(true);
  m_toRecipients = new QRadioButton("&Recipients");
  m_toRecipients->setObjectName("rbRecipients");
  m_password = makeEdit("edPass1");
  m_confirmationLabel = makeLabel("Label2", "Confirm password");
  m_confirmation = makeEdit("edPass2");
  m_strength = new PasswordMeter;
  m_passwordHint = makeLabel("labPasswordHint");
  m_passwordHint->setWordWrap(true);

  m_progressGroup = new QGroupBox(" Encryption ");
  m_progressGroup->setObjectName("gb");
  // The algorithm's caption does not change during a job: it may take the
  // width it needs, and wraps rather than being cut.
  m_algorithm = makeNoteLabel("labAlg");
  m_legacyWarning = makeNoteLabel("labLegacyWarning");
  m_sourceActionNote = makeNoteLabel("labSourceAction");
  m_processed = makeStatusLabel("labProcessed", "Processed 0 of 0 files");
  m_totalBar = makeBar("pgTotal");
  m_current = makeStatusLabel("labCurrent", "Current file");
  m_fileBar = makeBar("pgCurrent");
  m_progressDetail = makeStatusLabel("labProgressDetail");

  m_startButton = makeButton("btnEncrypt", "Encrypt", themed("document-encrypt", QStyle::SP_DialogApplyButton));
  m_okButton = makeButton("btnOk", "OK", themed("dialog-ok", QStyle::SP_DialogOkButton));
  m_okButton->setDefault(true);
  m_okButton->hide();
  m_cancelButton = makeButton("btnCancel", "Cancel", themed("dialog-cancel", QStyle::SP_DialogCancelButton));

  buildLayout(passwords, m_progressGroup);
  describeControls(passwords);

  connect(m_toRecipients, &QRadioButton::toggled, this, &PasswordDialog::showKeyChoice);
  connect(m_password, &QLineEdit::textChanged, this, &PasswordDialog::showPasswordHint);
  connect(m_password, &QLineEdit::textChanged, m_strength, &PasswordMeter::showStrengthOf);
  connect(m_startButton, &QPushButton::clicked, this, reported([this] { startJob(); }));
  connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancelButton, &QPushButton::clicked, this, &PasswordDialog::cancelOrClose);

  // Called on the job's thread, where the relay counts it.
  m_ciphers.SetProgressHandler([this](void*, std::int64_t position, std::int64_t) {
    if (m_relay != nullptr) m_relay->SetFilePosition(position);
  });
}

PasswordDialog::~PasswordDialog() { requestStop(); }

// Layouts size the dialog from its contents, so it follows the font and the
// scale; hiding the confirmation in decrypt mode shrinks it.
void PasswordDialog::buildLayout(QGroupBox* passwords, QGroupBox* progress) {
  auto* secrets = new QVBoxLayout(passwords);
  // The choice of password or recipients adds a row: the group's lines sit
  // closer, so that the dialog still fits a screen of 384 points.
  const QMargins margins = secrets->contentsMargins();
  secrets->setContentsMargins(margins.left(), margins.top() / 2, margins.right(), margins.bottom() / 2);
  secrets->setSpacing(std::max(2, secrets->spacing() / 2));
  secrets->addWidget(buildKeyChoice());
  secrets->addWidget(buildPasswordFields());

  // "Total files" stands beside its bar, so that the dialog fits a screen of
  // 384 points (1366x768 at twice the scale) with its notes shown.
  QLabel* totalLabel = makeLabel("Label4", "Total files");
  auto* job = new QGridLayout(progress);
  job->addWidget(makeLabel("Label3", "Selected algorithm:"), 0, 0);
  job->addWidget(m_algorithm, 0, 1);
  job->setColumnStretch(1, 1);
  // Lines of one report: closer together than separate controls.
  job->setVerticalSpacing(std::max(2, job->verticalSpacing() / 2));
  int row = 1;
  for (QWidget* line : std::initializer_list<QWidget*>{m_legacyWarning, m_sourceActionNote, m_processed})
    job->addWidget(line, row++, 0, 1, 2);
  job->addWidget(totalLabel, row, 0);
  job->addWidget(m_totalBar, row++, 1);
  for (QWidget* line : std::initializer_list<QWidget*>{m_current, m_fileBar, m_progressDetail})
    job->addWidget(line, row++, 0, 1, 2);
  totalLabel->setBuddy(m_totalBar);
  m_current->setBuddy(m_fileBar);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_cancelButton);
  buttons->addStretch(1);
  buttons->addWidget(m_startButton);
  buttons->addWidget(m_okButton);

  auto* dialog = new QVBoxLayout(this);
  dialog->addWidget(passwords);
  dialog->addWidget(progress);
  dialog->addLayout(buttons);
  dialog->setSizeConstraint(QLayout::SetFixedSize);

  setTabOrder(m_toPassword, m_toRecipients);
  setTabOrder(m_toRecipients, m_password);
  setTabOrder(m_password, m_confirmation);
  setTabOrder(m_confirmation, m_startButton);
  setTabOrder(m_startButton, m_okButton);
  setTabOrder(m_okButton, m_cancelButton);
}

// The choice of what an encryption is for: shown only for an encryption
// where keys are kept, so the dialog stays as it was without them.
QWidget* PasswordDialog::buildKeyChoice() {
  m_keyChoice = new QWidget;
  auto* choice = new QButtonGroup(m_keyChoice);
  choice->addButton(m_toPassword);
  choice->addButton(m_toRecipients);
  auto* row = new QHBoxLayout(m_keyChoice);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(m_toPassword);
  row->addWidget(m_toRecipients);
  row->addStretch(1);
  m_keyChoice->hide();
  return m_keyChoice;
}

QWidget* PasswordDialog::buildPasswordFields() {
  m_passwordFields = new QWidget;
  QLabel* passwordLabel = makeLabel("Label1", "Password");
  auto* passwordRows = new QGridLayout(m_passwordFields);
  passwordRows->setContentsMargins(0, 0, 0, 0);
  passwordRows->addWidget(passwordLabel, 0, 0);
  passwordRows->addWidget(m_password, 0, 1);
  passwordRows->addWidget(m_confirmationLabel, 1, 0);
  passwordRows->addWidget(m_confirmation, 1, 1);
  passwordRows->addWidget(m_strength, 2, 0, 1, 2);
  passwordRows->addWidget(m_passwordHint, 3, 0, 1, 2);
  passwordRows->setColumnStretch(1, 1);
  passwordLabel->setBuddy(m_password);
  m_confirmationLabel->setBuddy(m_confirmation);
  return m_passwordFields;
}

// The picker takes the place of the password fields when recipients are
// chosen; it comes last in the group, before the buttons in the tab order.
void PasswordDialog::useKeys(const KeyStore& store) {
#ifdef QUILLOCK_KEYS
  m_keys = &store;
  m_picker = new RecipientsPicker(store);
  m_picker->setObjectName("pickRecipients");
  m_picker->setAccessibleName("Recipients");
  m_picker->setAccessibleDescription("The people the files are encrypted for; \"me\" is you");
  // A few names at a time, the rest scrolled to: a long address book must
  // not push the dialog off a short screen.
  m_picker->setMaximumHeight(fontMetrics().lineSpacing() * kRecipientRowsShown);
  m_picker->hide();
  m_recipients = m_picker;
  m_passwords->layout()->addWidget(m_picker);
  connect(m_picker, &RecipientsPicker::choiceChanged, this, &PasswordDialog::enableStart);
  m_passphrasePrompt = new PassphrasePrompt(this);
  // The list inside the picker is what takes the focus.
  QWidget* list = m_picker->focusProxy();
  setTabOrder(m_confirmation, list);
  setTabOrder(list, m_startButton);
#else
  (void)store;
#endif
}

bool PasswordDialog::toRecipients() const {
  return m_picker != nullptr && m_mode == JobMode::Encrypt && m_toRecipients->isChecked();
}

void PasswordDialog::showKeyChoice() {
  m_keyChoice->setVisible(m_picker != nullptr && m_mode == JobMode::Encrypt);
  const bool recipients = toRecipients();
  m_passwordFields->setVisible(!recipients);
  if (m_recipients != nullptr) m_recipients->setVisible(recipients);
  enableStart();
}

// To recipients, the job may start only once someone is chosen.
void PasswordDialog::enableStart() {
  if (isJobRunning()) return;
#ifdef QUILLOCK_KEYS
  m_startButton->setEnabled(!toRecipients() || !m_picker->chosenRecipients().empty());
#endif
}

// Names and descriptions for screen readers. The labels that change during
// a job keep their text as their name.
void PasswordDialog::describeControls(QGroupBox* passwords) {
  describe(passwords, "Enter password", "The password of the files");
  describe(m_toPassword, "Password", "Encrypt with a password");
  describe(m_toRecipients, "Recipients", "Encrypt to age files for people from the address book");
  describe(m_password, "Password", "The password the files are encrypted or decrypted with");
  describe(m_confirmation, "Confirm password", "The same password again, to catch a typing error");
  describe(m_progressGroup, "Progress", "The algorithm and how far the job has come");
  describe(m_totalBar, "Total files", "How much of the whole job is done, by bytes");
  describe(m_fileBar, "Current file", "How much of the current file is done");
  describe(m_startButton, m_startButton->text(), "Start the job with this password");
  describe(m_okButton, "OK", "Close the dialog");
  describe(m_cancelButton, "Cancel", "Close the dialog, or stop the running job after its current piece");
  m_algorithm->setAccessibleDescription("The algorithm the job uses");
  m_processed->setAccessibleDescription("How many files are done");
  m_current->setAccessibleDescription("The file being worked on");
  m_progressDetail->setAccessibleDescription("Share of the file and of all, speed and time left");
  m_passwordHint->setAccessibleDescription("What the password as typed will do");
  m_legacyWarning->setAccessibleDescription("What the chosen legacy format does not protect");
  m_sourceActionNote->setAccessibleDescription("What happens to the files the job starts from");
}

void PasswordDialog::setJob(Selection selection, JobMode mode, const JobChoices& choices) {
  m_selection = std::move(selection);
  m_mode = mode;
  m_choices = choices;
}

// Decryption takes an empty password as a password: say what that does
// rather than leaving the person to find the skipped files in the log.
void PasswordDialog::showPasswordHint() {
  const bool empty = m_mode == JobMode::Decrypt && m_password->text().isEmpty();
  m_passwordHint->setText(empty ? "No password entered: files encrypted with a password will be skipped." : QString());
  m_passwordHint->setVisible(empty);
}

// Centred on its parent, a tall dialog on a short screen would put its
// title bar above the screen, out of reach: it is moved into the free area,
// title bar first. Before the window manager has framed the dialog its frame
// is not known: a title bar's height is assumed, and the place is checked
// again once the frame is there.
void PasswordDialog::keepOnScreen() {
  const QScreen* shown = screen();
  if (shown == nullptr) return;
  QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                 frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  if (frame.isNull()) frame.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
  const QRect free = shown->availableGeometry();
  const QRect outer = geometry().marginsAdded(frame);
  QPoint corner = outer.topLeft();
  corner.setX(std::max(free.left(), std::min(corner.x(), free.right() - outer.width() + 1)));
  corner.setY(std::max(free.top(), std::min(corner.y(), free.bottom() - outer.height() + 1)));
  if (corner != outer.topLeft()) move(pos() + (corner - outer.topLeft()));
}

void PasswordDialog::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) prepareToShow();
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  keepOnScreen();
  constexpr int kFramingMilliseconds = 300;
  QTimer::singleShot(kFramingMilliseconds, this, [this] {
    if (isVisible()) keepOnScreen();
  });
}

void PasswordDialog::prepareToShow() {
  const QLineEdit::EchoMode echo = m_choices.options.showPasswords ? QLineEdit::Normal : QLineEdit::Password;
  m_password->setEchoMode(echo);
  m_confirmation->setEchoMode(echo);

  m_startButton->setEnabled(true);
  m_current->setText("Current File:");

  if (m_mode == JobMode::Encrypt) {
    if (!(m_savedPassword + m_savedConfirmation).isEmpty()) {
      m_password->setText(m_savedPassword);
      m_confirmation->setText(m_savedConfirmation);
    }
    setWindowTitle("    Encrypt Files");
    m_progressGroup->setTitle(" Encryption ");
    m_startButton->setText("Encrypt");
    m_startButton->setIcon(themed("document-encrypt", QStyle::SP_DialogApplyButton));
    m_algorithm->setText(m_choices.algorithmCaption);
    m_legacyWarning->setText(legacyFormatWarning());
    m_legacyWarning->setVisible(IsLegacyIndex(m_choices.algorithmIndex));
    m_confirmation->show();
    m_confirmationLabel->show();
    m_strength->show();
  } else {
    setWindowTitle("    Decrypt Files");
    m_progressGroup->setTitle(" Decryption ");
    m_startButton->setText("Decrypt");
    m_startButton->setIcon(themed("document-decrypt", QStyle::SP_DialogApplyButton));
    m_algorithm->setText("Auto");
    m_legacyWarning->hide();
    m_confirmation->hide();
    m_confirmationLabel->hide();
    m_strength->hide();
  }
#ifdef QUILLOCK_KEYS
  // The address book may have changed in the Keys dialog since the last showing.
  if (m_picker != nullptr && m_mode == JobMode::Encrypt) {
    try {
      m_picker->reload();
    } catch (const KeyStoreError&) {
      reportError(std::current_exception());
    }
  }
#endif
  showKeyChoice();
  m_startButton->setAccessibleName(m_startButton->text());
  m_sourceActionNote->setText(sourceActionNote(m_choices.sourceAction, m_mode));
  m_strength->showStrengthOf(m_password->text());
  showPasswordHint();
  m_cancelButton->show();

  m_okButton->hide();
  m_startButton->show();
  // Enter in the password fields starts the job; once it has ended, Enter is OK.
  m_okButton->setDefault(false);
  m_startButton->setDefault(true);
  m_totalBar->setValue(0);
  m_fileBar->setValue(0);
  m_progressDetail->clear();
  m_processed->setText(QString("Processed 0 of %1 files").arg(m_selection.files.size()));
  if (toRecipients())
    m_recipients->setFocus();
  else
    m_password->setFocus();
}

void PasswordDialog::notify(const QString& text) {
  m_messages.showMessage(text, MessageKind::Information, MessageButtons::OK);
}

void PasswordDialog::startJob() {
  // One job at a time: the start button is disabled while one runs, and a
  // call from elsewhere is refused the same way.
  if (isJobRunning()) return;
  if (!passwordsAccepted()) return;

  JobRequest request = buildRequest();
  if (m_mode == JobMode::Decrypt) {
    auto identities = storedIdentities();
    if (!identities) return;
    request.Age.Identities = std::move(*identities);
  }
  JobRelay relay(this, [this](const std::filesystem::path& taken) { return askOverwriteQuestion(this, taken); });
  connectRelay(relay);
  const bool decrypt = m_mode == JobMode::Decrypt;
  m_relay = &relay;
  showStarted();
  const std::exception_ptr failure = runOnWorkerThread([&] {
    relay.measure(request.FileList.Paths());
    if (decrypt)
      DecryptFiles(request, relay, m_ciphers, m_report);
    else
      EncryptFiles(request, relay, m_ciphers, m_report);
  });
  m_relay = nullptr;
  m_cancelButton->setEnabled(true);
  // A job that failed before it started (an unknown algorithm) never said
  // it finished; the dialog still ends in the finished state.
  if (!m_okButton->isVisibleTo(this)) showFinished();
  showOutcome();
  emit jobRunningChanged(false);
  if (!request.PasswordText.empty()) SecureFill(request.PasswordText.data(), request.PasswordText.size(), 0);
  if (failure) std::rethrow_exception(failure);
}

// An encryption to a password needs one, typed the same twice; one to
// recipients and a decryption need none.
bool PasswordDialog::passwordsAccepted() {
  if (m_mode != JobMode::Encrypt || toRecipients()) return true;
  if (m_password->text().isEmpty()) {
    notify("The Password can't be blank!");
    m_password->setFocus();
    return false;
  }
  if (m_password->text() != m_confirmation->text()) {
    notify("The password and confirmation password do not match.");
    m_password->setFocus();
    return false;
  }
  return true;
}

#ifdef QUILLOCK_KEYS
namespace {

// Whether any selected file starts as an age file: only then is the stored
// key of any use to a decryption, and its passphrase worth asking for.
bool selectsAgeFiles(const Selection& selection) {
  for (const auto& file : selection.files) {
    QFile opened(QString::fromStdU16String(file.path.u16string()));
    if (!opened.open(QIODevice::ReadOnly)) continue;  // the job names what it cannot read
    const QByteArray start = opened.read(64);
    if (IsAgeStart(reinterpret_cast<const std::uint8_t*>(start.constData()), std::size_t(start.size()))) return true;
  }
  return false;
}

// Wipes the passphrase of the stored key however its use ends.
struct WipedOnExit {
  std::string& text;
  ~WipedOnExit() { SecureFill(text.data(), text.size(), 0); }
};

}  // namespace
#endif

std::optional<std::vector<std::string>> PasswordDialog::storedIdentities() {
  std::vector<std::string> encoded;
#ifdef QUILLOCK_KEYS
  if (m_keys == nullptr || m_keys->identityState() == KeyStore::IdentityState::None) return encoded;
  // Only a protected key costs the user something, its passphrase: only then
  // is it worth reading the selected files' starts to see whether it is needed.
  const bool protectedKey = m_keys->identityState() == KeyStore::IdentityState::Protected;
  if (protectedKey && !selectsAgeFiles(m_selection)) return encoded;
  std::string passphrase;
  const WipedOnExit wiped{passphrase};
  QString question = QStringLiteral("Enter the passphrase of your key.");
  for (;;) {
    if (protectedKey) {
      std::optional<QString> typed = m_passphrasePrompt->ask(PassphrasePrompt::Purpose::Open, question);
      if (!typed) return std::nullopt;
      SecureFill(passphrase.data(), passphrase.size(), 0);
      passphrase = typed->toStdString();
      typed->fill(QChar(0));
    }
    try {
      for (const auto& identity : m_keys->identities(passphrase)) encoded.push_back(identity.Encode());
      break;
    } catch (const WrongPassphraseError&) {
      question = QStringLiteral("That passphrase does not open your key. Enter the passphrase of your key.");
    }
  }
#endif
  return encoded;
}

JobRequest PasswordDialog::buildRequest() const {
  JobRequest request;
  request.FileList = m_selection;
  request.PasswordText = m_password->text().toStdString();
  request.AlgorithmIndex = m_choices.algorithmIndex;
  request.SourceAction = m_choices.sourceAction;
  request.KeepDate = m_choices.options.keepDate;
  request.MarkHidden = m_choices.options.markHidden;
  request.Strength = m_choices.options.keyStrength;
  request.MaxKdfCost = m_choices.options.kdfLimit();
#ifdef QUILLOCK_KEYS
  if (toRecipients()) {
    request.PasswordText.clear();
    request.Age.Encrypt = true;
    for (const auto& recipient : m_picker->chosenRecipients()) request.Age.Recipients.push_back(recipient.Encode());
  }
#endif
  return request;
}

// Every output of the job reaches the dialog queued, in the order written.
void PasswordDialog::connectRelay(JobRelay& relay) {
  constexpr Qt::ConnectionType queued = Qt::QueuedConnection;
  connect(&relay, &JobRelay::moved, this, &PasswordDialog::showProgress, queued);
  connect(&relay, &JobRelay::currentTextChanged, m_current, &QLabel::setText, queued);
  connect(&relay, &JobRelay::processedTextChanged, m_processed, &QLabel::setText, queued);
  connect(&relay, &JobRelay::jobFinished, this, &PasswordDialog::showFinished, queued);
  connect(&relay, &JobRelay::messageAsked, this, &PasswordDialog::notify, queued);
  connect(
      &relay, &JobRelay::logLineAdded, this,
      [this](const QString& text, int picture) { emit logLineAdded(text, LogPicture(picture)); }, queued);
  connect(&relay, &JobRelay::browserRefreshAsked, this, &PasswordDialog::refreshRequested, queued);
}

void PasswordDialog::requestStop() {
  if (m_relay == nullptr) return;
  m_relay->requestStop();
  m_cancelButton->setEnabled(false);
}

// During a job Cancel asks nothing: the job stops after its current chunk.
void PasswordDialog::cancelOrClose() {
  if (isJobRunning()) {
    requestStop();
    return;
  }
  close();
}

// Nothing closes the dialog while its job's thread runs: a close request
// then stops the job instead, and the dialog stays to show how it ended.
bool PasswordDialog::mayClose() const {
  return !isJobRunning() && (m_cancelButton->isVisibleTo(this) || m_okButton->isVisibleTo(this));
}

void PasswordDialog::rememberPasswords() {
  m_okButton->hide();
  m_startButton->show();
  if (m_choices.options.clearPasswords) {
    m_password->clear();
    m_confirmation->clear();
  }
  if (m_mode == JobMode::Decrypt) return;
  if (!(m_password->text() + m_confirmation->text()).isEmpty()) {
    m_savedPassword = m_password->text();
    m_savedConfirmation = m_confirmation->text();
  } else {
    m_savedPassword.clear();
    m_savedConfirmation.clear();
  }
}

void PasswordDialog::done(int result) {
  requestStop();
  if (!mayClose()) return;
  rememberPasswords();
  QDialog::done(result);
}

void PasswordDialog::reject() { done(QDialog::Rejected); }

void PasswordDialog::closeEvent(QCloseEvent* event) {
  requestStop();
  if (!mayClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void PasswordDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    cancelOrClose();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void PasswordDialog::showStarted() {
  m_startButton->setEnabled(false);
  m_cancelButton->setEnabled(true);
  m_password->setEnabled(false);
  m_confirmation->setEnabled(false);
  m_keyChoice->setEnabled(false);
  if (m_recipients != nullptr) m_recipients->setEnabled(false);
  m_totalBar->setRange(0, kTotalBarSteps);
  m_totalBar->setValue(0);
  m_lastAmounts = {};
  m_progressDetail->clear();
  m_meter.start();
  emit jobRunningChanged(true);
}

void PasswordDialog::showFinished() {
  emit jobRunningChanged(false);
  m_password->setEnabled(true);
  m_confirmation->setEnabled(true);
  m_keyChoice->setEnabled(true);
  if (m_recipients != nullptr) m_recipients->setEnabled(true);
  m_startButton->setEnabled(true);
  m_startButton->hide();
  m_cancelButton->hide();
  m_okButton->show();
  m_startButton->setDefault(false);
  m_okButton->setDefault(true);
  m_okButton->setFocus();
}

// What stays shown once the job has ended says what was really done: the
// job's own "Processed k of m files" only when every file was.
void PasswordDialog::showOutcome() {
  const auto count = qsizetype(m_selection.files.size());
  const auto done = qsizetype(m_report.FilesDone);
  ProgressMeter::End end = ProgressMeter::End::Complete;
  if (m_report.Cancelled) {
    end = ProgressMeter::End::Stopped;
    m_processed->setText(QString("Cancelled: %1 of %2 files done").arg(done).arg(count));
  } else if (done < count) {
    end = ProgressMeter::End::Incomplete;
    const char* verb = m_mode == JobMode::Encrypt ? "encrypted" : "decrypted";
    m_processed->setText(QString("%1 of %2 files %3").arg(done).arg(count).arg(verb));
  }
  if (m_lastAmounts.jobTotal > 0) m_progressDetail->setText(m_meter.endText(m_lastAmounts, end));
}

// A bar holds int positions; past 2 GiB both the range and the positions
// are shifted down together so the bar still fills in proportion.
void PasswordDialog::showProgress(const ProgressAmounts& amounts) {
  int shift = 0;
  while ((amounts.fileTotal >> shift) > INT_MAX) ++shift;
  m_fileBar->setRange(0, int(amounts.fileTotal >> shift));
  m_fileBar->setValue(int(amounts.fileDone >> shift));
  const std::int64_t total = std::max<std::int64_t>(amounts.jobTotal, 1);
  m_totalBar->setValue(int(amounts.jobDone * kTotalBarSteps / total));
  m_lastAmounts = amounts;
  m_progressDetail->setText(m_meter.text(amounts));
}

}  // namespace quillock
