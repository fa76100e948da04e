#pragma once
// The Keys dialog (Tools, "Keys..."): the user's own age key (create it,
// show and copy its recipient, import or export an identity file, keep it
// under a passphrase) and the address book of the people the user encrypts
// for (add a pasted "age1..." recipient with a name, rename, remove). What
// it shows is the key store's files; every change is written at once.

#include <QDialog>
#include <QFileDialog>
#include <exception>
#include <filesystem>
#include <optional>

#include "jobs/key_store.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillock {

class MessageBoxes;
class PassphrasePrompt;

class KeysDialog : public QDialog {
  Q_OBJECT

 public:
  // The store's files live in folder (the settings' folder).
  KeysDialog(const std::filesystem::path& folder, MessageBoxes& messages, QWidget* parent = nullptr);

  const KeyStore& keyStore() const { return m_store; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildOwnKey();
  QWidget* buildAddressBook();
  void reload();
  void showKeyState();

  // The commands.
  void createKey();
  void copyRecipient();
  void importKey();
  void exportKey();
  void changeProtection();
  void addRecipient();
  void renameRecipient();
  void removeRecipient();
  void recipientNameEdited(QTreeWidgetItem* item, int column);

  // Runs a command, showing what the key store refuses in the message box.
  template <class Command>
  void refusalsShown(Command&& command);
  // The passphrase of the protected key, or nullopt when the user cancels.
  std::optional<QString> askToOpen();
  // A file to read or write, or an empty path when the user cancels.
  std::filesystem::path chooseFile(QFileDialog::AcceptMode mode, const QString& caption);

  KeyStore m_store;
  MessageBoxes& m_messages;
  PassphrasePrompt* m_passphrase;

  QLabel* m_keyState;
  QLineEdit* m_ownRecipient;
  QPushButton* m_create;
  QPushButton* m_copy;
  QPushButton* m_import;
  QPushButton* m_export;
  QPushButton* m_protect;
  QTreeWidget* m_book;
  QLineEdit* m_newName;
  QLineEdit* m_newRecipient;
  QPushButton* m_add;
  QPushButton* m_rename;
  QPushButton* m_remove;
};

}  // namespace quillock
