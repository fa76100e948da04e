#pragma once
// The password and progress dialog through which every encryption and
// decryption runs. One instance lives for the whole run, so what was typed
// into it stays between showings unless the settings say otherwise.

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <exception>
#include <functional>

#include "jobs/algorithms.h"
#include "jobs/job.h"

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

class TfrmPass : public QDialog, private JobProgress {
  Q_OBJECT

 public:
  explicit TfrmPass(QWidget* parent = nullptr);
  ~TfrmPass() override;

  PassHooks hooks;

  QGroupBox* gb0;
  QLabel* Label1;
  QLineEdit* edPass1;
  QLabel* Label2;
  QLineEdit* edPass2;
  QGroupBox* gb;
  QLabel* Label3;
  QLabel* labAlg;
  QLabel* labProcessed;
  QLabel* Label4;
  QProgressBar* pgTotal;
  QLabel* labCurrent;
  QProgressBar* pgCurrent;
  QPushButton* btnEncrypt;
  QPushButton* btnOk;
  QPushButton* btnCancel;

  QStringList FileList;  // filled by the main window before each showing
  bool DecryptMode = false;
  QString SavedPassword;
  QString SavedConfirmation;
  JobReport Report;  // InUseFiles, BadPasswordFiles, AlreadyDoneFiles of the last job

  void FormShow();
  void btnEncryptClick();
  void btnCancelClick();
  void btnOkClick();
  bool FormCloseQuery();
  void FormClose();
  // The one progress handler of all thirteen cipher components.
  void CipherProgress(std::int64_t mSize, std::int64_t mTotal);

  void done(int result) override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Notify(const QString& text);
  quillock::JobRequest BuildRequest() const;
  void RunJob();
  bool EventsDue() const;
  void LetEventsRun(bool force);

  // JobProgress, shown on the bars and labels.
  void Started() override;
  void Finished() override;
  void SetOverallRange(int maximum) override;
  void SetOverallPosition(int position) override;
  void SetFileRange(std::int64_t maximum) override;
  void SetFilePosition(std::int64_t position) override;
  void SetCurrentText(const std::string& text) override;
  void SetProcessedText(const std::string& text) override;
  void ProcessEvents() override;
  void AppendLog(const std::string& text, int picture) override;
  void RefreshBrowser() override;
  void ShowMessage(const std::string& text) override;

  CipherBank ciphers_;
  QElapsedTimer sinceEvents_;
  int fileBarShift_ = 0;  // files over 2 GiB are shown in coarser steps
};

extern TfrmPass* frmPass;

}  // namespace quillock
