// The password prompt on a real terminal: a pseudo-terminal whose far end is
// the CLI's standard input, output and error, as a shell would give it.

// The pseudo-terminal, the session and the signals are POSIX: on Windows the
// whole file is one skipped test that says so.
#ifdef _WIN32
#include "common/system_only.h"

TEST(PasswordPrompt, EchoOnARealTerminal_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the prompt's terminal test drives a POSIX pseudo-terminal and signals");
}
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/temp_dir.h"

namespace quillock {
namespace {
using Clock = std::chrono::steady_clock;
using testing::TempDir;

constexpr auto kPatience = std::chrono::seconds(20);

// quillock-cli run on its own terminal, in a session of its own so that the
// terminal's Ctrl-C reaches it as it would from a shell.
class CliOnTerminal {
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
    const auto end = Clock::now() + kPatience;
    while (shown_.find(text) == std::string::npos) {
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

struct Interruption {
  const char* name;
  int signal;
  bool byKey;  // Ctrl-C typed on the terminal, else the signal sent by kill
};
void PrintTo(const Interruption& interruption, std::ostream* out) { *out << interruption.name; }

class PasswordPrompt : public ::testing::TestWithParam<Interruption> {};

// The prompt switches the echo off; ending the program there must give the
// terminal its echo back, and the program still ends by that signal.
TEST_P(PasswordPrompt, InterruptionGivesTheEchoBack) {
  TempDir dir;
  testing::WriteFile(dir / "plain", std::string("text"));
  CliOnTerminal cli({"encrypt", (dir / "plain").string()});
  ASSERT_TRUE(cli.Started());
  ASSERT_TRUE(cli.Echoing());
  ASSERT_TRUE(cli.WaitForText("Password: "));
  ASSERT_TRUE(cli.WaitForEcho(false));

  if (GetParam().byKey) {
    cli.Type("half a secr\x03");
  } else {
    cli.Signal(GetParam().signal);
  }
  const int status = cli.WaitForExit();
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal) << "status " << status;
  EXPECT_TRUE(cli.Echoing());
  EXPECT_FALSE(std::filesystem::exists(dir / "plain.enc"));
}

INSTANTIATE_TEST_SUITE_P(Cli, PasswordPrompt,
                         ::testing::Values(Interruption{"CtrlC", SIGINT, true},
                                           Interruption{"SIGTERM", SIGTERM, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Answering the prompt also leaves the echo as it was.
TEST(PasswordPromptAnswered, EchoComesBackAfterEachAnswer) {
  TempDir dir;
  testing::WriteFile(dir / "plain", std::string("text"));
  CliOnTerminal cli({"encrypt", "-q", (dir / "plain").string()});
  ASSERT_TRUE(cli.Started());
  ASSERT_TRUE(cli.WaitForText("Password: "));
  ASSERT_TRUE(cli.WaitForEcho(false));
  cli.Type("secret\n");
  ASSERT_TRUE(cli.WaitForText("Confirm password: "));
  ASSERT_TRUE(cli.WaitForEcho(false));
  cli.Type("secret\n");
  const int status = cli.WaitForExit();
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(cli.Echoing());
  EXPECT_TRUE(std::filesystem::exists(dir / "plain.enc"));
}

}  // namespace
}  // namespace quillock
#endif
