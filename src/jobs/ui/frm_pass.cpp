/*
 * Asks for a password in a modal dialog and runs an encrypt or decrypt job behind it, showing its
 * progress. FormShow lays the dialog out for DecryptMode, a click on the job's button checks the
 * input and enters RunJob, and the job runs on a worker thread. A JobRelay carries its signals
 * back to the window through queued connections, so widgets are touched on the window's own
 * thread. relay_ is set only while a job runs, and stopping and cipher progress depend on it. The
 * hooks link the dialog to the program around it, and each is tested before it is called.
 */
#include "jobs/ui/frm_pass.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <climits>

#include "base/secure_wipe.h"
#include "jobs/jobs.h"
#include "jobs/ui/job_relay.h"
#include "jobs/ui/overwrite_prompt.h"
#include "shred/ui/worker_thread.h"
#include "widgets/message_kinds.h"

namespace quillock {

TfrmPass* frmPass = nullptr;

namespace {

// The window's outer height includes a title bar of this height.
constexpr int kTitleBarHeight = 34;
constexpr int kClientWidth = 329;
// The "Total files" bar follows the job's bytes in this many steps, so that
// it moves on a single large file too.
constexpr int kTotalBarSteps = 1000;

// Desktops without the icon in their theme get the style's standard one, so the button is never
// left bare for that reason.
QIcon themed(const char* name, QStyle::StandardPixmap fallback) {
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
  return icon.isNull() ? QApplication::style()->standardIcon(fallback) : icon;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(x, y);
  // Fixes the width to the text now: the constructor places labAlg by the width of Label3, and
  // there is no layout to do it later.
  label->adjustSize();
  return label;
}

QLineEdit* makeEdit(QWidget* parent, const char* name, int x, int y) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(x, y, 121, 21);
  // Masked text shows asterisks, whatever the style's own mask character.
  edit->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
  return edit;
}

QProgressBar* makeBar(QWidget* parent, const char* name, int x, int y) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  bar->setGeometry(x, y, 286, 17);
  bar->setTextVisible(false);
  bar->setRange(0, 0);
  bar->setRange(0, 100);
  bar->setValue(0);
  return bar;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QIcon& icon,
                        int x, int y, int width) {
  auto* button = new QPushButton(icon, text, parent);
  button->setObjectName(name);
  button->setGeometry(x, y, width, 31);
  // Enter presses the button that has the focus, elsewhere the default one.
  button->setAutoDefault(true);
  return button;
}

}  // namespace

// Builds every widget once at fixed positions; FormShow then moves and renames what differs
// between the two modes, so the positions of the lower group and the buttons here are provisional.
TfrmPass::TfrmPass(QWidget* parent) : QDialog(parent) {
  setObjectName("frmPass");
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kClientWidth, 341);

  gb0 = new QGroupBox("  Enter password", this);
  gb0->setObjectName("gb0");
  gb0->setGeometry(10, 15, 311, 106);
  Label1 = makeLabel(gb0, "Label1", "Password", 15, 20);
  edPass1 = makeEdit(gb0, "edPass1", 15, 35);
  Label2 = makeLabel(gb0, "Label2", "Confirm password", 15, 60);
  edPass2 = makeEdit(gb0, "edPass2", 15, 75);

  gb = new QGroupBox(" Encryption ", this);
  gb->setObjectName("gb");
  gb->setGeometry(10, 125, 311, 186);
  Label3 = makeLabel(gb, "Label3", "Selected algorithm:", 10, 23);
  labAlg = makeLabel(gb, "labAlg", QString(), Label3->x() + Label3->width() + 6, 23);
  labAlg->resize(190, labAlg->sizeHint().height());
  labProcessed = makeLabel(gb, "labProcessed", "Processed 0 of 0 files", 10, 50);
  // Without a layout a label keeps its size when its text changes, so the labels that get longer
  // text during a job are widened to the width of the bars.
  labProcessed->resize(286, labProcessed->height());
  Label4 = makeLabel(gb, "Label4", "Total files", 10, 78);
  pgTotal = makeBar(gb, "pgTotal", 10, 94);
  labCurrent = makeLabel(gb, "labCurrent", "Current file", 10, 118);
  labCurrent->resize(286, labCurrent->height());
  pgCurrent = makeBar(gb, "pgCurrent", 10, 134);
  labProgressDetail = makeLabel(gb, "labProgressDetail", QString(), 10, 156);
  labProgressDetail->resize(286, labProgressDetail->sizeHint().height());

  btnEncrypt = makeButton(this, "btnEncrypt", "Encrypt",
                          themed("document-encrypt", QStyle::SP_DialogApplyButton), 235, 305, 86);
  // OK lies exactly over the job's button; only one of the two is shown at a time.
  btnOk =
      makeButton(this, "btnOk", "OK", themed("dialog-ok", QStyle::SP_DialogOkButton), 235, 305, 86);
  btnOk->setDefault(true);
  btnOk->hide();
  btnCancel = makeButton(this, "btnCancel", "Cancel",
                         themed("dialog-cancel", QStyle::SP_DialogCancelButton), 10, 305, 71);

  connect(btnEncrypt, &QPushButton::clicked, this, &TfrmPass::btnEncryptClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmPass::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmPass::btnCancelClick);

  // The handler is called from inside the cipher work, on the job's thread, so it may only pass
  // numbers to the relay and not touch a widget.
  ciphers_.SetProgressHandler(
      [this](void*, std::int64_t mSize, std::int64_t mTotal) { CipherProgress(mSize, mTotal); });
}

TfrmPass::~TfrmPass() { RequestStop(); }

void TfrmPass::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, as when a minimized window returns.
  // Running FormShow for those would zero the bars and enable the job's button in the middle of a
  // job.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TfrmPass::FormShow() {
  const bool plain = hooks.showPasswords && hooks.showPasswords();
  edPass1->setEchoMode(plain ? QLineEdit::Normal : QLineEdit::Password);
  edPass2->setEchoMode(plain ? QLineEdit::Normal : QLineEdit::Password);

  btnEncrypt->setEnabled(true);
  labCurrent->setText("Current File:");

  int buttonTop = 325;
  int height = 395;
  if (!DecryptMode) {
    // Either text being non-empty restores both, so a mismatched pair comes back as it was typed.
    // A decrypt neither restores nor saves the pair.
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
    gb0->resize(gb0->width(), 106);
    gb->move(gb->x(), 130);
  } else {
    setWindowTitle("    Decrypt Files");
    gb->setTitle(" Decryption ");
    btnEncrypt->setText("Decrypt");
    btnEncrypt->setIcon(themed("document-decrypt", QStyle::SP_DialogApplyButton));
    labAlg->setText("Auto");
    edPass2->hide();
    Label2->hide();
    gb0->resize(gb0->width(), 71);
    // Without the confirmation field the upper group is 35 pixels lower in height, and this group
    // moves up by the same amount, from 130 to 95.
    gb->move(gb->x(), 95);
    buttonTop = 285;
    height = 357;
  }
  for (QPushButton* button : {btnEncrypt, btnCancel, btnOk}) button->move(button->x(), buttonTop);
  // The outer height less the title bar gives the client area: 395 - 34 = 361 for encrypting, 357
  // - 34 = 323 for decrypting.
  setFixedSize(kClientWidth, height - kTitleBarHeight);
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

void TfrmPass::Notify(const QString& text) {
  if (hooks.showMessageBox) hooks.showMessageBox(text, mkInformation, mbOKOnly);
}

// Only encrypting checks the fields, as a mistyped password there would lock the files. A decrypt
// goes straight to the job, with an empty password too.
void TfrmPass::btnEncryptClick() {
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

quillock::JobRequest TfrmPass::BuildRequest() const {
  quillock::JobRequest request;
  // Passed as UTF-16, which the path type converts itself; a narrow string would be read in the
  // system's code page on Windows.
  for (const QString& path : FileList) request.FileList.emplace_back(path.toStdU16String());
  // UTF-8 bytes in a buffer of the request's own, which RunJob wipes once the job has ended.
  request.PasswordText = edPass1->text().toStdString();
  request.AlgorithmIndex = hooks.algorithmIndex ? hooks.algorithmIndex() : 0;
  request.SourceAction = static_cast<quillock::SourceFileAction>(
      hooks.sourceAction ? hooks.sourceAction() : int(quillock::SourceFileAction::Delete));
  request.KeepDate = hooks.keepDate && hooks.keepDate();
  request.MarkHidden = hooks.markHidden && hooks.markHidden();
  const int strength = hooks.keyStrength ? hooks.keyStrength() : int(KeyStrength::Moderate);
  // Clamped before the cast, so a setting outside the known strengths becomes the nearest one and
  // not an enum value without a name.
  request.Strength = KeyStrength(std::clamp(strength, int(KeyStrength::Interactive), int(KeyStrength::Sensitive)));
  return request;
}

// Runs one job from start to end. The relay and the request live on this stack frame and the
// worker uses both by reference, so the frame must stay until the thread is done.
void TfrmPass::RunJob() {
  quillock::JobRequest request = BuildRequest();
  JobRelay relay(this, [this](const std::filesystem::path& taken) { return AskOverwriteQuestion(this, taken); });
  connect(&relay, &JobRelay::Moved, this, &TfrmPass::ShowProgress, Qt::QueuedConnection);
  connect(&relay, &JobRelay::CurrentTextChanged, labCurrent, &QLabel::setText, Qt::QueuedConnection);
  connect(&relay, &JobRelay::ProcessedTextChanged, labProcessed, &QLabel::setText, Qt::QueuedConnection);
  connect(&relay, &JobRelay::JobFinished, this, &TfrmPass::ShowFinished, Qt::QueuedConnection);
  connect(
      &relay, &JobRelay::LogLineAdded, this,
      [this](const QString& text, int picture) {
        if (hooks.appendLog) hooks.appendLog(text, picture);
      },
      Qt::QueuedConnection);
  connect(
      &relay, &JobRelay::BrowserRefreshAsked, this,
      [this] {
        if (hooks.refreshBrowser) hooks.refreshBrowser();
      },
      Qt::QueuedConnection);
  connect(&relay, &JobRelay::MessageAsked, this, &TfrmPass::Notify, Qt::QueuedConnection);

  // Set before the thread starts, since CipherProgress reads it there, and cleared only after the
  // run has ended.
  relay_ = &relay;
  ShowStarted();
  // An exception from the job is handed back as a pointer, so the cleanup below runs whether the
  // job failed or not.
  const std::exception_ptr failure = RunOnWorkerThread([&] {
    relay.Measure(request.FileList);
    if (DecryptMode)
      quillock::DecryptFiles(request, relay, ciphers_, Report);
    else
      quillock::EncryptFiles(request, relay, ciphers_, Report);
  });
  relay_ = nullptr;
  btnCancel->setEnabled(true);
  // Uses the last amounts ShowProgress received, or zeros if none came.
  labProgressDetail->setText(meter_.EndText(lastAmounts_, Report.Cancelled));
  // ShowFinished has already said this when the job got that far. A job that threw earlier is
  // covered here, so the hook must accept being told twice.
  if (hooks.jobRunning) hooks.jobRunning(false);
  // Comes before the failure is looked at, because rethrowing would leave the function with the
  // password still in memory.
  if (!request.PasswordText.empty())
    quillock::SecureFill(request.PasswordText.data(), request.PasswordText.size(), 0);
  if (!failure) return;
  if (!hooks.reportError) std::rethrow_exception(failure);
  hooks.reportError(failure);
}

// Does nothing without a running job. Cancel is disabled so that the user sees the request was
// taken, and RunJob enables it again at the end.
void TfrmPass::RequestStop() {
  if (relay_ == nullptr) return;
  relay_->RequestStop();
  btnCancel->setEnabled(false);
}

// During a job Cancel asks nothing: the job stops after its current chunk.
void TfrmPass::btnCancelClick() {
  if (JobActive()) {
    RequestStop();
    return;
  }
  close();
}

void TfrmPass::btnOkClick() { accept(); }

// Nothing closes the dialog while its job's thread runs: a close request
// then stops the job instead, and the dialog stays to show how it ended.
bool TfrmPass::FormCloseQuery() {
  // isVisibleTo asks whether a button would show if the dialog did, so the answer does not depend
  // on the dialog being on screen.
  return !JobActive() && (btnCancel->isVisibleTo(this) || btnOk->isVisibleTo(this));
}

// Puts the buttons back and decides what the next encrypt starts with: the fields as they stand,
// or nothing when the clearPasswords hook emptied them.
void TfrmPass::FormClose() {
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
void TfrmPass::done(int result) {
  // Stopping comes before the question, so a close during a job is refused but still ends the job.
  // With no job running it changes nothing.
  RequestStop();
  if (!FormCloseQuery()) return;
  FormClose();
  QDialog::done(result);
}

void TfrmPass::reject() { done(QDialog::Rejected); }

void TfrmPass::closeEvent(QCloseEvent* event) {
  RequestStop();
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  // QDialog answers the close of a visible dialog by calling reject, which leads to done;
  // FormClose is therefore not called here, or it would run twice.
  QDialog::closeEvent(event);
}

void TfrmPass::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Esc takes the same path as the Cancel button, and the event ends here so that QDialog does
    // not also reject.
    btnCancelClick();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Called on the job's thread, where the relay counts it.
void TfrmPass::CipherProgress(std::int64_t mSize, std::int64_t) {
  if (relay_ != nullptr) relay_->SetFilePosition(mSize);
}

void TfrmPass::ShowStarted() {
  btnEncrypt->setEnabled(false);
  btnCancel->setEnabled(true);
  edPass1->setEnabled(false);
  edPass2->setEnabled(false);
  pgTotal->setRange(0, kTotalBarSteps);
  pgTotal->setValue(0);
  // Forgets the amounts of the job before, which would otherwise appear in the end text of a job
  // that never reported progress.
  lastAmounts_ = {};
  labProgressDetail->clear();
  meter_.Start();
  if (hooks.jobRunning) hooks.jobRunning(true);
}

// Swaps the job's button for OK and gives it the focus and the default, so Enter now closes the
// dialog and cannot start the job again.
void TfrmPass::ShowFinished() {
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
void TfrmPass::ShowProgress(const ProgressAmounts& amounts) {
  // For 5 GiB the shift becomes 2: halved once it is still 2684354560, above INT_MAX, and halved
  // again it is 1342177280. With 1 GiB done the position is 268435456, a fifth of the range.
  fileBarShift_ = 0;
  while ((amounts.fileTotal >> fileBarShift_) > INT_MAX) ++fileBarShift_;
  pgCurrent->setRange(0, int(amounts.fileTotal >> fileBarShift_));
  pgCurrent->setValue(int(amounts.fileDone >> fileBarShift_));
  // At least 1, so that a job of empty files does not divide by zero.
  const std::int64_t total = std::max<std::int64_t>(amounts.jobTotal, 1);
  // Multiplied before dividing, as the integer division would otherwise give 0 until the very end:
  // 1 GiB of 4 gives 250 of the 1000 steps.
  pgTotal->setValue(int(amounts.jobDone * kTotalBarSteps / total));
  lastAmounts_ = amounts;
  labProgressDetail->setText(meter_.Text(amounts));
}

}  // namespace quillock
