#pragma once
// A key store as a user has it after a while: a key and an address book
// with a long name in it, so that the Keys dialog shows all its parts.

#include <QFile>
#include <QString>
#include <filesystem>

#include "jobs/key_store.h"

namespace keys_test {

inline std::filesystem::path KeptKeyAndBook(const QString& folder) {
  const std::filesystem::path path(QFile::encodeName(folder).toStdString());
  quillock::KeyStore store(path);
  if (store.identityState() == quillock::KeyStore::IdentityState::None) {
    store.createIdentity();
    store.addRecipient("Alice Wonderland, the backup machine in the cellar",
                       quillock::age::X25519Identity::Generate().Recipient().Encode());
  }
  return path;
}

}  // namespace keys_test
