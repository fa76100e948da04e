#pragma once
// The password and progress dialog through which every encryption and
// decryption runs. One instance lives for the whole run, so what was typed
// into it stays between showings unless the settings say otherwise.

#include <QDialog>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "desktop/common/message_boxes.h"
#include "desktop/jobs/progress_meter.h"
#include "desktop/settings/program_options.h"
#include "jobs/algorithms.h"
#include "jobs/job.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace quillock {

class JobRelay;
class KeyStore;
class PassphrasePrompt;
class PasswordMeter;
class RecipientsPicker;

enum class JobMode { Encrypt, Decrypt };

// The two pictures of the message log.
enum class LogPicture { Information = 0, Warning = 1 };

// What a run of the dialog works with besides its files and the password:
// the main window's algorithm and source action, and the options in force.
struct JobChoices {
  int algorithmIndex = kAuthenticatedIndex;
  QString algorithmCaption;
  SourceFileAction sourceAction = SourceFileAction::Delete;
  ProgramOptions options;
};

// The job runs on a thread of its own; the dialog shows what it reports and
// stays responsive, so Cancel, Esc and the close box can stop it.
class PasswordDialog : public QDialog {
  Q_OBJECT

 public:
  explicit PasswordDialog(MessageBoxes& messages, QWidget* parent = nullptr);
  ~PasswordDialog() override;

  // What the next showing works on, set before each showing: the files the
  // walk of the selection found, each in its folder.
  void setJob(Selection selection, JobMode mode, const JobChoices& choices);
  const Selection& selection() const { return m_selection; }
  JobMode mode() const { return m_mode; }

  // The user's stored age key and address book (c2sp.org/age). With them an
  // encryption may go to recipients instead of a password, and a decryption
  // opens age files for keys with the stored key. Called once, where the
  // build has keys; the store must outlive the dialog.
  void useKeys(const KeyStore& store);

  // The report of the last job: written by the job's thread, so read only
  // once the job has ended.
  const JobReport& lastReport() const { return m_report; }
  // True from the start of a job until its thread has ended.
  bool isJobRunning() const { return m_relay != nullptr; }

  // Every way of closing ends here: the buttons, Esc and the title-bar button.
  void done(int result) override;
  void reject() override;

 signals:
  // What a job hands to the main window: its lines for the message log, the
  // refresh of the browser pane when it ends, and when it starts and stops.
  void logLineAdded(const QString& text, quillock::LogPicture picture);
  void refreshRequested();
  void jobRunningChanged(bool running);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildLayout(QGroupBox* passwords, QGroupBox* progress);
  QWidget* buildPasswordFields();
  QWidget* buildKeyChoice();
  void describeControls(QGroupBox* passwords);
  void prepareToShow();
  void keepOnScreen();
  void showPasswordHint();
  // Recipients or password: which fields show, and whether the job may start.
  bool toRecipients() const;
  void showKeyChoice();
  void enableStart();
  void notify(const QString& text);

  // Validates the passwords, runs the job and returns when it has ended. A
  // failure that stopped the job is raised once the dialog shows the end.
  void startJob();
  bool passwordsAccepted();
  JobRequest buildRequest() const;
  // The stored identities for a decryption of age files, the stored key's
  // passphrase asked for when it is protected; nullopt when the user
  // cancelled that question.
  std::optional<std::vector<std::string>> storedIdentities();
  void connectRelay(JobRelay& relay);
  void cancelOrClose();
  void requestStop();
  bool mayClose() const;
  void rememberPasswords();

  // What the job reports, on the dialog's thread.
  void showStarted();
  void showProgress(const ProgressAmounts& amounts);
  void showFinished();
  void showOutcome();

  MessageBoxes& m_messages;
  Selection m_selection;
  JobMode m_mode = JobMode::Encrypt;
  JobChoices m_choices;
  QString m_savedPassword;
  QString m_savedConfirmation;
  JobReport m_report;

  QGroupBox* m_passwords;
  QWidget* m_keyChoice;  // "Password" or "Recipients", with keys for encryption only
  QRadioButton* m_toPassword;
  QRadioButton* m_toRecipients;
  QWidget* m_passwordFields;
  QLineEdit* m_password;
  QLabel* m_confirmationLabel;
  QLineEdit* m_confirmation;
  PasswordMeter* m_strength;  // encryption only: how hard the password is to guess
  QLabel* m_passwordHint;  // says what an empty password does when decrypting
  QGroupBox* m_progressGroup;
  QLabel* m_algorithm;
  QLabel* m_legacyWarning;     // shown while a legacy algorithm is chosen
  QLabel* m_sourceActionNote;  // what happens to the files the job starts from
  QLabel* m_processed;
  QProgressBar* m_totalBar;
  QLabel* m_current;
  QProgressBar* m_fileBar;
  QLabel* m_progressDetail;  // percent of file and of all, speed, time left
  QPushButton* m_startButton;
  QPushButton* m_okButton;
  QPushButton* m_cancelButton;
  const KeyStore* m_keys = nullptr;
  RecipientsPicker* m_picker = nullptr;  // with keys only
  QWidget* m_recipients = nullptr;       // the picker, shown in place of the password fields
  PassphrasePrompt* m_passphrasePrompt = nullptr;

  CipherBank m_ciphers;
  // Set before the job's thread starts and cleared after it has ended.
  JobRelay* m_relay = nullptr;
  ProgressMeter m_meter;
  ProgressAmounts m_lastAmounts;
};

}  // namespace quillock
