#pragma once
// The password and progress dialog through which every encryption and
// decryption runs. One instance lives for the whole run, so what was typed
// into it stays between showings unless the settings say otherwise.

#include <QDialog>
#include <QStringList>
#include <exception>
#include <functional>

#include "jobs/algorithms.h"
#include "jobs/job.h"
#include "desktop/jobs/progress_meter.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace quillock {

// What the dialog reads from the windows above it: the main window's two
// choice lists, the settings' options, the message box, the message log and
// the browser pane. The program entry fills these in.
struct PassHooks {
  std::function<int()> algorithmIndex;
  std::function<QString()> algorithmCaption;
  std::function<int()> sourceAction;
  std::function<bool()> keepDate;
  std::function<bool()> markHidden;
  // How hard the authenticated format derives its key: 0 interactive,
  // 1 moderate, 2 sensitive. Unset, moderate.
  std::function<int()> keyStrength;
  std::function<bool()> showPasswords;
  std::function<bool()> clearPasswords;
  std::function<int(const QString& text, int kind, int buttons)> showMessageBox;
  std::function<void(const QString& text, int picture)> appendLog;
  std::function<void()> refreshBrowser;
  // A job starts (true) or has ended (false).
  std::function<void(bool running)> jobRunning;
  // A failure that stopped a job, after the job's own end-of-job steps.
  // Unset, the failure is raised to the caller.
  std::function<void(std::exception_ptr)> reportError;
};

class JobRelay;

// The job runs on a thread of its own; the dialog shows what it reports and
// stays responsive, so Cancel, Esc and the close box can stop it.
class PasswordDialog : public QDialog {
  Q_OBJECT

 public:
  explicit PasswordDialog(QWidget* parent = nullptr);
  ~PasswordDialog() override;

  PassHooks hooks;

  QGroupBox* gb0;
  QLabel* Label1;
  QLineEdit* edPass1;
  QLabel* Label2;
  QLineEdit* edPass2;
  QLabel* labPasswordHint;  // says what an empty password does when decrypting
  QGroupBox* gb;
  QLabel* Label3;
  QLabel* labAlg;
  QLabel* labProcessed;
  QLabel* Label4;
  QProgressBar* pgTotal;
  QLabel* labCurrent;
  QProgressBar* pgCurrent;
  QLabel* labProgressDetail;  // percent of file and of all, speed, time left
  QPushButton* btnEncrypt;
  QPushButton* btnOk;
  QPushButton* btnCancel;

  QStringList FileList;  // filled by the main window before each showing
  bool DecryptMode = false;
  QString SavedPassword;
  QString SavedConfirmation;
  // InUseFiles, BadPasswordFiles, AlreadyDoneFiles of the last job; written
  // by the job's thread, so read only once btnEncryptClick has returned.
  JobReport Report;

  void FormShow();
  // Validates, runs the job and returns when it has ended.
  void btnEncryptClick();
  void btnCancelClick();
  void btnOkClick();
  bool FormCloseQuery();
  void FormClose();
  // The one progress handler of all the cipher components; called on the
  // job's thread.
  void CipherProgress(std::int64_t mSize, std::int64_t mTotal);
  // True from the start of a job until its thread has ended.
  bool JobActive() const { return relay_ != nullptr; }

  void done(int result) override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildLayout();
  void DescribeControls();
  void ShowPasswordHint();
  void Notify(const QString& text);
  quillock::JobRequest BuildRequest() const;
  void RunJob();
  void ConnectRelay(JobRelay& relay);
  void ShowStarted();
  void RequestStop();

  // What the job reports, on the dialog's thread.
  void ShowProgress(const ProgressAmounts& amounts);
  void ShowFinished();

  CipherBank ciphers_;
  // Set before the job's thread starts and cleared after it has ended.
  JobRelay* relay_ = nullptr;
  ProgressMeter meter_;
  ProgressAmounts lastAmounts_;
  int fileBarShift_ = 0;  // files over 2 GiB are shown in coarser steps
};

extern PasswordDialog* frmPass;

}  // namespace quillock
