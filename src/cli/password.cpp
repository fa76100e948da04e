/*
 * Gets a job's password from the password file, from the terminal, or from the first line of
 * standard input, in that order of preference. ReadJobPassword calls ReadPassword and, for
 * encryption only, adds the UTF-8 check and the warning about weak passwords. Failures are thrown
 * as PasswordError.
 */
#include "cli/password.h"

#include <cstdio>
#include <iostream>

#include "base/secure_wipe.h"
#include "jobs/algorithms.h"
#include "jobs/password_input.h"
#include "jobs/password_strength.h"
#include "platform/console.h"

namespace quillock::cli {
namespace {

// std::getline removes "\n" but leaves the "\r" of a Windows line end, so "abc\r" becomes "abc".
void StripLineEnd(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

// Asks on the terminal with echo switched off for the answer.
std::string Prompt(const char* question) {
  // The question goes to standard error because standard output may carry the encrypted or
  // decrypted data.
  std::fputs(question, stderr);
  std::fflush(stderr);
  std::string line;
  {
    const platform::EchoOff echoOff;
    std::getline(std::cin, line);
  }
  // With echo off the user's Enter does not show, so the line is ended here.
  std::fputc('\n', stderr);
  StripLineEnd(line);
  return line;
}

}  // namespace

std::string ReadPassword(const std::optional<std::filesystem::path>& passwordFile, bool confirm) {
  std::string password;
  if (passwordFile) {
    try {
      password = ReadPasswordLine(*passwordFile);
    } catch (const PasswordFileError& e) {
      throw PasswordError{e.what()};
    }
  } else if (platform::IsInteractiveInput()) {
    password = Prompt("Password: ");
    if (confirm) {
      std::string again = Prompt("Confirm password: ");
      const bool same = again == password;
      SecureFill(again.data(), again.size(), 0);
      // An empty first answer is let through, so that the check at the end reports it as blank,
      // not as a mismatch.
      if (!password.empty() && !same) {
        SecureFill(password.data(), password.size(), 0);
        throw PasswordError{"The password and confirmation password do not match."};
      }
    }
  } else {
    std::getline(std::cin, password);
    StripLineEnd(password);
    DropByteOrderMark(password);
  }
  if (confirm && password.empty()) throw PasswordError{"The Password can't be blank!"};
  return password;
}

std::string ReadJobPassword(const Options& options) {
  const bool encrypt = options.command == Command::Encrypt;
  std::string password = ReadPassword(options.passwordFile, encrypt);
  if (!encrypt) return password;
  // The legacy formats take the bytes as they are.
  if ((options.age || options.algorithmIndex == kAuthenticatedIndex) && !IsValidUtf8(password)) {
    SecureFill(password.data(), password.size(), 0);
    throw PasswordError{std::string("the password is not valid UTF-8 text; the ") + (options.age ? "age" : "aead") +
                        " format needs it to be, so that it opens the files on every system (save the "
                        "password file as UTF-8)"};
  }
  if (!PasswordMeterInThisBuild()) return password;
  const PasswordStrength strength = EstimatePasswordStrength(password);
  if (strength.Weak())
    std::fprintf(stderr, "quillock-cli: warning: the password is %s: %s could find it; the files are "
                         "encrypted all the same\n",
                 std::string(strength.phrase).c_str(), strength.GuessesText().c_str());
  return password;
}

}  // namespace quillock::cli
