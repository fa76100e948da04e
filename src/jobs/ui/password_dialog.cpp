#include "jobs/ui/password_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "base/secure_wipe.h"
#include "jobs/jobs.h"
#include "jobs/ui/job_relay.h"
#include "jobs/ui/overwrite_prompt.h"
#include "shred/ui/worker_thread.h"
#include "widgets/message_kinds.h"

namespace quillock {

PasswordDialog* frmPass = nullptr;

namespace {

// The "Total files" bar follows the job's bytes in this many steps, so that
// it moves on a single large file too.
constexpr int kTotalBarSteps = 1000;
// The bars' width in average characters of the dialog's font, so that the
// dialog grows with the font and the scale instead of clipping.
constexpr int kBarWidthInCharacters = 48;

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

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("frmPass");
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);

  gb0 = new QGroupBox("  Enter password");
  gb0->setObjectName("gb0");
  Label1 = makeLabel("Label1", "Password");
  edPass1 = makeEdit("edPass1");
  Label2 = makeLabel("Label2", "Confirm password");
  edPass2 = makeEdit("edPass2");
  labPasswordHint = makeLabel("labPasswordHint");
  labPasswordHint->setWordWrap(true);

  gb = new QGroupBox(" Encryption ");
  gb->setObjectName("gb");
  Label3 = makeLabel("Label3", "Selected algorithm:");
  labAlg = makeStatusLabel("labAlg");
  labProcessed = makeStatusLabel("labProcessed", "Processed 0 of 0 files");
  Label4 = makeLabel("Label4", "Total files");
  pgTotal = makeBar("pgTotal");
  labCurrent = makeStatusLabel("labCurrent", "Current file");
  pgCurrent = makeBar("pgCurrent");
  labProgressDetail = makeStatusLabel("labProgressDetail");

  btnEncrypt = makeButton("btnEncrypt", "Encrypt", themed("document-encrypt", QStyle::SP_DialogApplyButton));
  btnOk = makeButton("btnOk", "OK", themed("dialog-ok", QStyle::SP_DialogOkButton));
  btnOk->setDefault(true);
  btnOk->hide();
  btnCancel = makeButton("btnCancel", "Cancel", themed("dialog-cancel", QStyle::SP_DialogCancelButton));

  BuildLayout();
  DescribeControls();

  connect(edPass1, &QLineEdit::textChanged, this, &PasswordDialog::ShowPasswordHint);
  connect(btnEncrypt, &QPushButton::clicked, this, &PasswordDialog::btnEncryptClick);
  connect(btnOk, &QPushButton::clicked, this, &PasswordDialog::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &PasswordDialog::btnCancelClick);

  ciphers_.SetProgressHandler(
      [this](void*, std::int64_t mSize, std::int64_t mTotal) { CipherProgress(mSize, mTotal); });
}

PasswordDialog::~PasswordDialog() { RequestStop(); }

// Layouts size the dialog from its contents, so it follows the font and the
// scale; hiding the confirmation in decrypt mode shrinks it.
void PasswordDialog::BuildLayout() {
  auto* passwords = new QGridLayout(gb0);
  passwords->addWidget(Label1, 0, 0);
  passwords->addWidget(edPass1, 0, 1);
  passwords->addWidget(Label2, 1, 0);
  passwords->addWidget(edPass2, 1, 1);
  passwords->addWidget(labPasswordHint, 2, 0, 1, 2);
  passwords->setColumnStretch(1, 1);
  Label1->setBuddy(edPass1);
  Label2->setBuddy(edPass2);

  auto* job = new QGridLayout(gb);
  job->addWidget(Label3, 0, 0);
  job->addWidget(labAlg, 0, 1);
  job->setColumnStretch(1, 1);
  int row = 1;
  for (QWidget* line : std::initializer_list<QWidget*>{labProcessed, Label4, pgTotal, labCurrent, pgCurrent,
                                                       labProgressDetail})
    job->addWidget(line, row++, 0, 1, 2);
  Label4->setBuddy(pgTotal);
  labCurrent->setBuddy(pgCurrent);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnCancel);
  buttons->addStretch(1);
  buttons->addWidget(btnEncrypt);
  buttons->addWidget(btnOk);

  auto* dialog = new QVBoxLayout(this);
  dialog->addWidget(gb0);
  dialog->addWidget(gb);
  dialog->addLayout(buttons);
  dialog->setSizeConstraint(QLayout::SetFixedSize);

  setTabOrder(edPass1, edPass2);
  setTabOrder(edPass2, btnEncrypt);
  setTabOrder(btnEncrypt, btnOk);
  setTabOrder(btnOk, btnCancel);
}

// Names and descriptions for screen readers. The labels that change during
// a job keep their text as their name.
void PasswordDialog::DescribeControls() {
  describe(gb0, "Enter password", "The password of the files");
  describe(edPass1, "Password", "The password the files are encrypted or decrypted with");
  describe(edPass2, "Confirm password", "The same password again, to catch a typing error");
  describe(gb, "Progress", "The algorithm and how far the job has come");
  describe(pgTotal, "Total files", "How much of the whole job is done, by bytes");
  describe(pgCurrent, "Current file", "How much of the current file is done");
  describe(btnEncrypt, btnEncrypt->text(), "Start the job with this password");
  describe(btnOk, "OK", "Close the dialog");
  describe(btnCancel, "Cancel", "Close the dialog, or stop the running job after its current piece");
  labAlg->setAccessibleDescription("The algorithm the job uses");
  labProcessed->setAccessibleDescription("How many files are done");
  labCurrent->setAccessibleDescription("The file being worked on");
  labProgressDetail->setAccessibleDescription("Share of the file and of all, speed and time left");
  labPasswordHint->setAccessibleDescription("What the password as typed will do");
}

// Decryption takes an empty password as a password: say what that does
// rather than leaving the person to find the skipped files in the log.
void PasswordDialog::ShowPasswordHint() {
  const bool empty = DecryptMode && edPass1->text().isEmpty();
  labPasswordHint->setText(empty ? "No password entered: files encrypted with a password will be skipped." : QString());
  labPasswordHint->setVisible(empty);
}

void PasswordDialog::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void PasswordDialog::FormShow() {
  const bool plain = hooks.showPasswords && hooks.showPasswords();
  edPass1->setEchoMode(plain ? QLineEdit::Normal : QLineEdit::Password);
  edPass2->setEchoMode(plain ? QLineEdit::Normal : QLineEdit::Password);

  btnEncrypt->setEnabled(true);
  labCurrent->setText("Current File:");

  if (!DecryptMode) {
    if (!(SavedPassword + SavedConfirmation).isEmpty()) {
      edPass1->setText(SavedPassword);
      edPass2->setText(SavedConfirmation);
    }
    setWindowTitle("    Encrypt Files");
    gb->setTitle(" Encryption ");
    btnEncrypt->setText("Encrypt");
    btnEncrypt->setIcon(themed("document-encrypt", QStyle::SP_DialogApplyButton));
    labAlg->setText(hooks.algorithmCaption ? hooks.algorithmCaption() : QString());
    edPass2->show();
    Label2->show();
  } else {
    setWindowTitle("    Decrypt Files");
    gb->setTitle(" Decryption ");
    btnEncrypt->setText("Decrypt");
    btnEncrypt->setIcon(themed("document-decrypt", QStyle::SP_DialogApplyButton));
    labAlg->setText("Auto");
    edPass2->hide();
    Label2->hide();
  }
  btnEncrypt->setAccessibleName(btnEncrypt->text());
  ShowPasswordHint();
  btnCancel->show();

  btnOk->hide();
  btnEncrypt->show();
  // Enter in the password fields starts the job; once it has ended, Enter is OK.
  btnOk->setDefault(false);
  btnEncrypt->setDefault(true);
  pgTotal->setValue(0);
  pgCurrent->setValue(0);
  labProgressDetail->clear();
  labProcessed->setText(QString("Processed 0 of %1 files").arg(FileList.size()));
  edPass1->setFocus();
}

void PasswordDialog::Notify(const QString& text) {
  if (hooks.showMessageBox) hooks.showMessageBox(text, mkInformation, mbOKOnly);
}

void PasswordDialog::btnEncryptClick() {
  // One job at a time: the start button is disabled while one runs, and a
  // call from elsewhere is refused the same way.
  if (JobActive()) return;
  if (!DecryptMode) {
    if (edPass1->text().isEmpty()) {
      Notify("The Password can't be blank!");
      edPass1->setFocus();
      return;
    }
    if (edPass1->text() != edPass2->text()) {
      Notify("The password and confirmation password do not match.");
      edPass1->setFocus();
      return;
    }
  }
  RunJob();
}

quillock::JobRequest PasswordDialog::BuildRequest() const {
  quillock::JobRequest request;
  std::vector<std::filesystem::path> files;
  for (const QString& path : FileList) files.emplace_back(path.toStdU16String());
  request.FileList = quillock::Selection(files);
  request.PasswordText = edPass1->text().toStdString();
  request.AlgorithmIndex = hooks.algorithmIndex ? hooks.algorithmIndex() : 0;
  request.SourceAction = static_cast<quillock::SourceFileAction>(
      hooks.sourceAction ? hooks.sourceAction() : int(quillock::SourceFileAction::Delete));
  request.KeepDate = hooks.keepDate && hooks.keepDate();
  request.MarkHidden = hooks.markHidden && hooks.markHidden();
  const int strength = hooks.keyStrength ? hooks.keyStrength() : int(KeyStrength::Moderate);
  request.Strength = KeyStrength(std::clamp(strength, int(KeyStrength::Interactive), int(KeyStrength::Sensitive)));
  return request;
}

// Every output of the job reaches the dialog queued, in the order written.
void PasswordDialog::ConnectRelay(JobRelay& relay) {
  constexpr Qt::ConnectionType queued = Qt::QueuedConnection;
  connect(&relay, &JobRelay::Moved, this, &PasswordDialog::ShowProgress, queued);
  connect(&relay, &JobRelay::CurrentTextChanged, labCurrent, &QLabel::setText, queued);
  connect(&relay, &JobRelay::ProcessedTextChanged, labProcessed, &QLabel::setText, queued);
  connect(&relay, &JobRelay::JobFinished, this, &PasswordDialog::ShowFinished, queued);
  connect(&relay, &JobRelay::MessageAsked, this, &PasswordDialog::Notify, queued);
  connect(
      &relay, &JobRelay::LogLineAdded, this,
      [this](const QString& text, int picture) {
        if (hooks.appendLog) hooks.appendLog(text, picture);
      },
      queued);
  connect(
      &relay, &JobRelay::BrowserRefreshAsked, this,
      [this] {
        if (hooks.refreshBrowser) hooks.refreshBrowser();
      },
      queued);
}

void PasswordDialog::RunJob() {
  quillock::JobRequest request = BuildRequest();
  JobRelay relay(this, [this](const std::filesystem::path& taken) { return AskOverwriteQuestion(this, taken); });
  ConnectRelay(relay);
  const bool decrypt = DecryptMode;
  relay_ = &relay;
  ShowStarted();
  const std::exception_ptr failure = RunOnWorkerThread([&] {
    relay.Measure(request.FileList.Paths());
    if (decrypt)
      quillock::DecryptFiles(request, relay, ciphers_, Report);
    else
      quillock::EncryptFiles(request, relay, ciphers_, Report);
  });
  relay_ = nullptr;
  btnCancel->setEnabled(true);
  // A job that failed before it started (an unknown algorithm) never said
  // it finished; the dialog still ends in the finished state.
  if (!btnOk->isVisibleTo(this)) ShowFinished();
  if (lastAmounts_.jobTotal > 0) labProgressDetail->setText(meter_.EndText(lastAmounts_, Report.Cancelled));
  if (hooks.jobRunning) hooks.jobRunning(false);
  if (!request.PasswordText.empty())
    quillock::SecureFill(request.PasswordText.data(), request.PasswordText.size(), 0);
  if (!failure) return;
  if (!hooks.reportError) std::rethrow_exception(failure);
  hooks.reportError(failure);
}

void PasswordDialog::RequestStop() {
  if (relay_ == nullptr) return;
  relay_->RequestStop();
  btnCancel->setEnabled(false);
}

// During a job Cancel asks nothing: the job stops after its current chunk.
void PasswordDialog::btnCancelClick() {
  if (JobActive()) {
    RequestStop();
    return;
  }
  close();
}

void PasswordDialog::btnOkClick() { accept(); }

// Nothing closes the dialog while its job's thread runs: a close request
// then stops the job instead, and the dialog stays to show how it ended.
bool PasswordDialog::FormCloseQuery() {
  return !JobActive() && (btnCancel->isVisibleTo(this) || btnOk->isVisibleTo(this));
}

void PasswordDialog::FormClose() {
  btnOk->hide();
  btnEncrypt->show();
  if (hooks.clearPasswords && hooks.clearPasswords()) {
    edPass1->clear();
    edPass2->clear();
  }
  if (DecryptMode) return;
  if (!(edPass1->text() + edPass2->text()).isEmpty()) {
    SavedPassword = edPass1->text();
    SavedConfirmation = edPass2->text();
  } else {
    SavedPassword.clear();
    SavedConfirmation.clear();
  }
}

// Every way of closing ends here: the buttons, Esc and the title-bar button.
void PasswordDialog::done(int result) {
  RequestStop();
  if (!FormCloseQuery()) return;
  FormClose();
  QDialog::done(result);
}

void PasswordDialog::reject() { done(QDialog::Rejected); }

void PasswordDialog::closeEvent(QCloseEvent* event) {
  RequestStop();
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void PasswordDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    btnCancelClick();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Called on the job's thread, where the relay counts it.
void PasswordDialog::CipherProgress(std::int64_t mSize, std::int64_t) {
  if (relay_ != nullptr) relay_->SetFilePosition(mSize);
}

void PasswordDialog::ShowStarted() {
  btnEncrypt->setEnabled(false);
  btnCancel->setEnabled(true);
  edPass1->setEnabled(false);
  edPass2->setEnabled(false);
  pgTotal->setRange(0, kTotalBarSteps);
  pgTotal->setValue(0);
  lastAmounts_ = {};
  labProgressDetail->clear();
  meter_.Start();
  if (hooks.jobRunning) hooks.jobRunning(true);
}

void PasswordDialog::ShowFinished() {
  if (hooks.jobRunning) hooks.jobRunning(false);
  edPass1->setEnabled(true);
  edPass2->setEnabled(true);
  btnEncrypt->setEnabled(true);
  btnEncrypt->hide();
  btnCancel->hide();
  btnOk->show();
  btnEncrypt->setDefault(false);
  btnOk->setDefault(true);
  btnOk->setFocus();
}

// A bar holds int positions; past 2 GiB both the range and the positions
// are shifted down together so the bar still fills in proportion.
void PasswordDialog::ShowProgress(const ProgressAmounts& amounts) {
  fileBarShift_ = 0;
  while ((amounts.fileTotal >> fileBarShift_) > INT_MAX) ++fileBarShift_;
  pgCurrent->setRange(0, int(amounts.fileTotal >> fileBarShift_));
  pgCurrent->setValue(int(amounts.fileDone >> fileBarShift_));
  const std::int64_t total = std::max<std::int64_t>(amounts.jobTotal, 1);
  pgTotal->setValue(int(amounts.jobDone * kTotalBarSteps / total));
  lastAmounts_ = amounts;
  labProgressDetail->setText(meter_.Text(amounts));
}

}  // namespace quillock
