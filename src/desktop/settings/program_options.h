#pragma once
// The program's options as one value: what the settings dialog shows and
// the store keeps, handed to the windows that act on them.

#include <cstdint>
#include <functional>

#include "aead/derivation.h"

#include "desktop/settings/form_store.h"
#include "desktop/settings/key_strength.h"

namespace quillock {

struct ProgramOptions {
  bool keepDate = false;        // the source's dates on the encrypted file
  bool markHidden = false;      // encrypted files marked hidden
  bool encDirs = false;         // selected folders expanded into their files
  bool showPasswords = false;   // passwords shown in clear in the password dialog
  bool clearPasswords = false;  // the password boxes emptied after a job
  bool askForPassword = false;  // the program password asked for at start-up
  KeyStrength keyStrength = kDefaultKeyStrength;
  // The most key derivation a container's header may ask of a decryption,
  // in the units the settings show: MiB of memory and passes.
  std::uint32_t kdfLimitMemoryMiB = aead::DefaultKdfLimit().memoryKiB / 1024;
  std::uint32_t kdfLimitPasses = aead::DefaultKdfLimit().passes;
  // That limit as a job takes it; the default for figures out of range.
  aead::KdfLimit kdfLimit() const;
  bool operator==(const ProgramOptions&) const = default;
};

// Binds an options value to the store under the names the options have
// always had ("KeepDate_Checked", ..., "AskForPassword_Checked"), followed
// by "KeyStrength" (its index), "KdfLimitMemoryMiB" and "KdfLimitPasses". read gives the value to store; write takes a
// restored one.
void registerProgramOptions(FormPropertyStore& store, std::function<ProgramOptions()> read,
                            std::function<void(const ProgramOptions&)> write);

}  // namespace quillock
