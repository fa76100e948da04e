#pragma once
// The user's own age key and address book (the age format, c2sp.org/age),
// kept in one folder (the programs give the settings' folder), as files that
// age's tools read as they are:
//
//   age-identity.txt      the identity file, written as age's key generator
//                         writes it, private (0600) from its creation;
//   age-identity.txt.age  or, once protected, that same text in an age file
//                         to a passphrase (age -d and age -i open it);
//   age-recipient.txt     the user's own recipient, so that it can be shown
//                         and encrypted to without the passphrase;
//   age-address-book.txt  the people the user encrypts for: a recipients
//                         file (age -R reads it), each recipient line after a
//                         "# name" line.
//
// Every file is written under a staging name and renamed into place, so a
// crash leaves the old file or the new one, never half of one.
// Errors raise KeyStoreError (WrongPassphraseError for a passphrase that does
// not open the protected key); a message never holds secret material.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "age/x25519.h"

namespace quillock {

class KeyStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The passphrase given does not open the protected identity file (or none
// was given for it); asking again is the answer.
class WrongPassphraseError : public KeyStoreError {
 public:
  using KeyStoreError::KeyStoreError;
};

struct AddressBookEntry {
  std::string name;
  age::X25519Recipient recipient;
};

class KeyStore {
 public:
  static constexpr const char* kIdentityFile = "age-identity.txt";
  static constexpr const char* kProtectedIdentityFile = "age-identity.txt.age";
  static constexpr const char* kOwnRecipientFile = "age-recipient.txt";
  static constexpr const char* kAddressBookFile = "age-address-book.txt";

  // The folder is created when a file is first written to it.
  explicit KeyStore(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return m_folder; }

  enum class IdentityState { None, Plain, Protected };
  IdentityState identityState() const;

  // The recipient of the kept identity (the first, when an imported file
  // holds several); nullopt when none is kept. Needs no passphrase.
  std::optional<age::X25519Recipient> ownRecipient() const;

  // Keeps a freshly generated identity and returns its recipient. Refuses
  // while an identity is kept: replacing it would lose the only copy of a
  // key others may have encrypted to.
  age::X25519Recipient createIdentity();
  // Keeps the text of an identity file (comments and all) and returns its
  // first recipient. Refuses text that is no identity file, naming the line
  // by its number only, and refuses while an identity is kept.
  age::X25519Recipient importIdentityFile(std::string_view text);

  // The kept identities; the passphrase is needed only when protected.
  std::vector<age::X25519Identity> identities(std::string_view passphrase = {}) const;
  // Writes the identity file's text to target, private (0600), replacing
  // what target held only once the new text is complete.
  void exportIdentityFile(const std::filesystem::path& target, std::string_view passphrase = {}) const;

  // Keeps the identity file inside an age file to passphrase instead of in
  // the clear; refuses an empty passphrase.
  void protect(std::string_view passphrase);
  // Keeps it in the clear again.
  void removeProtection(std::string_view passphrase);

  // The address book in the order of its file.
  std::vector<AddressBookEntry> addressBook() const;
  // Adds a recipient ("age1...") under a name. Refuses a name that is
  // empty, holds a line break or is taken, and a recipient that is no
  // X25519 recipient or is in the book already.
  void addRecipient(std::string_view name, std::string_view recipientText);
  void renameRecipient(std::string_view name, std::string_view newName);
  void removeRecipient(std::string_view name);

 private:
  std::filesystem::path pathOf(const char* name) const { return m_folder / name; }
  void requireNoIdentity() const;
  void keepIdentityText(std::string_view text);
  std::string identityText(std::string_view passphrase) const;
  void writeAddressBook(const std::vector<AddressBookEntry>& entries) const;

  std::filesystem::path m_folder;
};

}  // namespace quillock
