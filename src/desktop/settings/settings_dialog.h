#pragma once
// The settings dialog: the program's six options as check boxes, which the
// rest of the program reads as the live option values, and the program
// password. The options are kept by a form-property store under
// "Software\<program name>\Settings"; the password digest has its own key.

#include <array>
#include <functional>
#include <string>

#include <QDialog>
#include <QString>

#include "crypto/md5.h"
#include "desktop/settings/form_store.h"
#include "desktop/settings/program_options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace quillock {

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SettingsDialog(QWidget* parent = nullptr);
  ~SettingsDialog() override;

  // Page "Main".
  QCheckBox* KeepDate;
  QCheckBox* MarkHidden;
  QCheckBox* EncDirs;
  // How hard the authenticated format's key derivation works: an index of
  // KeyStrength (0 interactive, 1 moderate, 2 sensitive), stored as "KeyStrength".
  QLabel* labKeyStrength;
  QComboBox* cmbKeyStrength;
  int KeyStrengthIndex() const;

  // The options as the dialog's controls hold them now, and the reverse.
  ProgramOptions Options() const;
  void ShowOptions(const ProgramOptions& options);
  // Page "Passwords".
  QCheckBox* ShowPasswords;
  QCheckBox* ClearPasswords;
  QCheckBox* AskForPassword;
  QLineEdit* edPass;
  QLineEdit* edPass2;

  QTabWidget* PG;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  // Serves the program-password digests, here and in the password dialog.
  TMD5 Hasher;

  // The program's message box: text, kind (0 Warning, 1 Error,
  // 2 Information, 3 Confirm), buttons (Yes 1, OK 4, Cancel 8) -> 1 for the
  // left button, 2 otherwise. Set by the program entry.
  std::function<int(const QString& text, int kind, int buttons)> showMessageBox;

  // The stored digest, empty when none is stored. Raises
  // platform::RegistryError when it cannot be read.
  std::string ReadPasswordDigest();
  // With ask off, clears the stored digest; with ask on, stores the digest
  // of text unless text is the "<entered>" placeholder. Failures are reported.
  void SavePasswordDigest(const QString& text, bool ask);
  std::string DigestOf(const QString& text);

  FormPropertyStore& Store() { return store_; }

 public slots:
  void btnOKClick();
  void btnCancelClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Esc and any other rejection go the way of Cancel.
  void reject() override;

 private:
  struct State {
    ProgramOptions options;
    QString pass;
    QString pass2;
  };

  void BuildControls();
  void RegisterOptions();
  void FormShow();
  bool FormCloseQuery();
  void FormClose();
  void AskForPasswordClick();
  bool StoredDigestIsEmpty();
  int ShowMessage(const QString& text, int kind, int buttons);

  FormPropertyStore store_;
  bool OkPressed = false;
  bool cancelling_ = false;
  State ShownState;
};

extern SettingsDialog* frmSettings;

}  // namespace quillock
