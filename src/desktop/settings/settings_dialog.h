#pragma once
// The settings dialog: the program's six options as check boxes, which the
// rest of the program reads as the live option values, the key strength,
// and the program password. The options are kept by a form-property store
// under "Software\<program name>\Settings"; the password digest has its own key.

#include <string>

#include <QDialog>
#include <QString>

#include "crypto/md5.h"
#include "desktop/common/message_boxes.h"
#include "desktop/settings/form_store.h"
#include "desktop/settings/program_options.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace quillock {

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SettingsDialog(MessageBoxes& messages, QWidget* parent = nullptr);
  ~SettingsDialog() override;

  // The options as the dialog's controls hold them now.
  ProgramOptions options() const;

  // The stored digest, empty when none is stored. Raises
  // platform::RegistryError when it cannot be read.
  std::string readPasswordDigest();
  // With ask off, clears the stored digest; with ask on, stores the digest
  // of text unless text is the "<entered>" placeholder. Failures are reported.
  void savePasswordDigest(const QString& text, bool ask);
  // The digest of a typed program password, as it is stored.
  std::string digestOf(const QString& text);

  FormPropertyStore& store() { return m_store; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Esc and any other rejection go the way of Cancel.
  void reject() override;

 private:
  // What the dialog showed when it opened, which Cancel puts back.
  struct ShownState {
    ProgramOptions options;
    QString password;
    QString confirmation;
  };

  void buildControls();
  QLayout* buildKdfLimitRows();
  void showOptions(const ProgramOptions& options);
  void prepareToShow();
  void acceptChanges();
  void cancelChanges();
  bool passwordChecksAllowClosing();
  void enablePasswordEdits();
  bool storedDigestIsEmpty();

  MessageBoxes& m_messages;
  QCheckBox* m_keepDate;
  QCheckBox* m_markHidden;
  QCheckBox* m_encDirs;
  QComboBox* m_keyStrength;
  QSpinBox* m_kdfLimitMemory;
  QSpinBox* m_kdfLimitPasses;
  QCheckBox* m_showPasswords;
  QCheckBox* m_clearPasswords;
  QCheckBox* m_askForPassword;
  QLineEdit* m_password;
  QLineEdit* m_confirmation;
  QTabWidget* m_pages;
  QWidget* m_mainPage;
  // Serves the program-password digests, here and in the password dialog.
  Md5 m_hasher;
  FormPropertyStore m_store;
  bool m_okPressed = false;
  bool m_cancelling = false;
  ShownState m_shown;
};

}  // namespace quillock
