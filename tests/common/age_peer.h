#pragma once
// The real age and age-keygen as test peers (Debian's age package, which
// scripts/install-deps.sh installs): run as processes, and age on a
// pseudo-terminal where it asks for a passphrase, which it does only there.
// POSIX only: the age tools are Linux programs here.

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/process.h"

namespace quillock::testing {

inline constexpr char kAge[] = "/usr/bin/age";
inline constexpr char kAgeKeygen[] = "/usr/bin/age-keygen";

inline bool PeerInstalled() { return std::filesystem::exists(kAge) && std::filesystem::exists(kAgeKeygen); }

#define QUILLOCK_NEEDS_AGE() \
  if (!::quillock::testing::PeerInstalled()) GTEST_SKIP() << "Not in this build: the age tools (scripts/install-deps.sh installs them)"

inline RunResult RunAge(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{kAge};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return Run(command);
}

// Runs age on a pseudo-terminal and answers every passphrase prompt (it asks
// twice when encrypting) with passphrase. Returns its exit status.
inline int RunAgeOnTerminal(const std::vector<std::string>& arguments, const std::string& passphrase) {
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(kAge)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(kAge, argv.data());
    ::_exit(127);
  }
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 1000) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // the child closed the terminal: it has ended
    seen.append(buffer, std::size_t(n));
    for (std::size_t at; (at = seen.find("assphrase")) != std::string::npos;) {
      const std::string answer = passphrase + "\n";
      (void)::write(terminal, answer.data(), answer.size());
      seen.erase(0, at + 9);
    }
    if (seen.size() > 16) seen.erase(0, seen.size() - 16);  // a prompt split between two reads is still found
  }
  ::close(terminal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quillock::testing
