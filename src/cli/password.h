#pragma once
// Reading the password: from a file, from the terminal without echo, or from
// the first line of standard input. Never from the command line, where other
// users could read it.

#include <filesystem>
#include <optional>
#include <string>

namespace quillock::cli {

// Raised when no usable password could be read; the text says why.
struct PasswordError {
  std::string message;
};

// confirm: ask twice on a terminal and refuse a blank or mismatched entry.
std::string ReadPassword(const std::optional<std::filesystem::path>& passwordFile, bool confirm);

}  // namespace quillock::cli
