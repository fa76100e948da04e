#pragma once
// Whom an age file is for, chosen from the address book: one check box a
// name, with "me" (the user's own recipient) first and checked, so that the
// sender can open the file too.

#include <QWidget>
#include <vector>

#include "age/x25519.h"

class QListWidget;

namespace quillock {

class KeyStore;

class RecipientsPicker : public QWidget {
  Q_OBJECT

 public:
  // The caption of the user's own recipient in the list.
  static inline const char* const kMe = "me";

  explicit RecipientsPicker(const KeyStore& store, QWidget* parent = nullptr);

  // Reads the key store again: "me" first (when a key is kept) and checked,
  // then the address book in its order, unchecked. Raises KeyStoreError for
  // a damaged address book.
  void reload();
  // The checked recipients, in the list's order.
  std::vector<age::X25519Recipient> chosenRecipients() const;

 signals:
  // A check box was set or cleared.
  void choiceChanged();

 private:
  void addRecipient(const QString& name, const age::X25519Recipient& recipient, bool checked);

  const KeyStore& m_store;
  QListWidget* m_list;
};

}  // namespace quillock
