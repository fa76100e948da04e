#include "cli/password.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "base/secure_wipe.h"

namespace quillock::cli {
namespace {

void StripLineEnd(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

// The terminal's settings from before the prompt, for the signal handler.
termios savedTerminal{};

// Ctrl-C or a kill while the echo is off: the terminal gets its echo back
// before the signal ends the program as it would have without the prompt.
// Only async-signal-safe calls here.
extern "C" void RestoreEchoAndDie(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM};

// Echo switched off on the terminal for as long as it lives, however the
// program ends meanwhile.
class EchoOff {
 public:
  EchoOff() {
    if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    active_ = true;
    struct sigaction restore {};
    restore.sa_handler = RestoreEchoAndDie;
    ::sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], &restore, &previous_[i]);
    }
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (!active_) return;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
  struct sigaction previous_[std::size(kEndingSignals)] {};
};

// Asks on the terminal with echo switched off for the answer.
std::string Prompt(const char* question) {
  std::fputs(question, stderr);
  std::fflush(stderr);
  std::string line;
  {
    const EchoOff echoOff;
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
  } else if (::isatty(STDIN_FILENO)) {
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
