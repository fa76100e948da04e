#pragma once
// The program's options as one value: what the settings dialog shows and
// the store keeps, handed to the windows that act on them.

#include <functional>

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
  bool operator==(const ProgramOptions&) const = default;
};

// Binds an options value to the store under the names the options have
// always had ("KeepDate_Checked", ..., "AskForPassword_Checked"), followed
// by "KeyStrength" (its index). read gives the value to store; write takes a
// restored one.
void registerProgramOptions(FormPropertyStore& store, std::function<ProgramOptions()> read,
                            std::function<void(const ProgramOptions&)> write);

}  // namespace quillock
