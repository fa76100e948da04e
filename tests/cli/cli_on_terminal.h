#pragma once
// quillock-cli on a pseudo-terminal of its own, as a shell would start it:
// what it shows is collected, keys are typed, signals sent. POSIX only.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quillock::testing {

// quillock-cli run on its own terminal, in a session of its own so that the
// terminal's Ctrl-C reaches it as it would from a shell.
class CliOnTerminal {
  using Clock = std::chrono::steady_clock;
  static constexpr auto kPatience = std::chrono::seconds(20);

 public:
  explicit CliOnTerminal(const std::vector<std::string>& args) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const std::string slaveName = ::ptsname(master_);
    // Kept open here to look at the terminal's modes.
    slave_ = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      const int tty = ::open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
      if (tty < 0) ::_exit(127);
      for (int fd = 0; fd < 3; ++fd) ::dup2(tty, fd);
      std::vector<char*> argv{const_cast<char*>(QUILLOCK_CLI_PATH)};
      for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~CliOnTerminal() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  bool Started() const { return pid_ > 0 && slave_ >= 0; }

  // Collects what the program shows until text appears.
  bool WaitForText(const std::string& text) {
    return WaitUntil([&text](const std::string& shown) { return shown.find(text) != std::string::npos; });
  }

  // Collects what the program shows until seen says yes to all of it, or
  // the program ends.
  bool WaitUntil(const std::function<bool(const std::string&)>& seen) {
    const auto end = Clock::now() + kPatience;
    while (!seen(shown_)) {
      if (Clock::now() > end) return false;
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      shown_.append(buffer, std::size_t(n));
    }
    return true;
  }

  // Reads what the program has shown and not yet been read, once it has
  // ended (the terminal stays open here, so it never reports an end).
  void ReadRest() {
    pollfd ready{master_, POLLIN, 0};
    char buffer[256];
    while (::poll(&ready, 1, 200) > 0) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      shown_.append(buffer, std::size_t(n));
    }
  }
  const std::string& Shown() const { return shown_; }

  bool Echoing() const {
    termios modes{};
    return ::tcgetattr(slave_, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
  }

  bool WaitForEcho(bool on) const {
    const auto end = Clock::now() + kPatience;
    while (Echoing() != on) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  void Type(const std::string& keys) { (void)::write(master_, keys.data(), keys.size()); }
  void Signal(int signal) { ::kill(pid_, signal); }

  // The wait status, or -1 when the program did not end in time.
  int WaitForExit() {
    const auto end = Clock::now() + kPatience;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    exited_ = true;
    return status;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string shown_;
};

}  // namespace quillock::testing
