#pragma once
// Reading the password: from a file, from the terminal without echo, or from
// the first line of standard input. Never from the command line, where other
// users could read it.

#include <filesystem>
#include <optional>
#include <string>

#include "cli/options.h"

namespace quillock::cli {

// Raised when no usable password could be read; the text says why.
struct PasswordError {
  std::string message;
};

// confirm: ask twice on a terminal and refuse a blank or mismatched entry.
// A password file that is a folder or cannot be read is refused; a leading
// UTF-8 byte-order mark (from a file or standard input) is dropped.
std::string ReadPassword(const std::optional<std::filesystem::path>& passwordFile, bool confirm);

// The password of an encrypt or decrypt command. To encrypt, a password that
// is not UTF-8 is refused for the authenticated format (its key is made from
// the UTF-8 bytes), and a weak one is named on standard error.
std::string ReadJobPassword(const Options& options);

}  // namespace quillock::cli
