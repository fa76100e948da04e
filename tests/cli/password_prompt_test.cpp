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
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include <gtest/gtest.h>

#include "cli/cli_on_terminal.h"
#include "common/temp_dir.h"

namespace quillock {
namespace {
using testing::CliOnTerminal;
using testing::TempDir;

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
