#include "cli/password.h"

#include <cstdio>
#include <fstream>
#include <iostream>

#include "base/secure_wipe.h"
#include "platform/console.h"

namespace quillock::cli {
namespace {

void StripLineEnd(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

// Asks on the terminal with echo switched off for the answer.
std::string Prompt(const char* question) {
  std::fputs(question, stderr);
  std::fflush(stderr);
  std::string line;
  {
    const platform::EchoOff echoOff;
    std::getline(std::cin, line);
  }
  std::fputc('\n', stderr);
  StripLineEnd(line);
  return line;
}

}  // namespace

std::string ReadPassword(const std::optional<std::filesystem::path>& passwordFile, bool confirm) {
  std::string password;
  if (passwordFile) {
    std::ifstream in(*passwordFile, std::ios::binary);
    if (!in) throw PasswordError{"cannot read the password file \"" + passwordFile->string() + "\""};
    std::getline(in, password);
    StripLineEnd(password);
  } else if (platform::IsInteractiveInput()) {
    password = Prompt("Password: ");
    if (confirm) {
      std::string again = Prompt("Confirm password: ");
      const bool same = again == password;
      SecureFill(again.data(), again.size(), 0);
      if (!password.empty() && !same) {
        SecureFill(password.data(), password.size(), 0);
        throw PasswordError{"The password and confirmation password do not match."};
      }
    }
  } else {
    std::getline(std::cin, password);
    StripLineEnd(password);
  }
  if (confirm && password.empty()) throw PasswordError{"The Password can't be blank!"};
  return password;
}

}  // namespace quillock::cli
