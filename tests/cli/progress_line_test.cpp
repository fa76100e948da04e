// The CLI's progress line on a real terminal, where it is drawn: what it
// says while a job runs and after Ctrl-C has stopped it.

// The pseudo-terminal and its signals are POSIX: on Windows the whole file
// is one skipped test that says so.
#ifdef _WIN32
#include "common/system_only.h"

TEST(ProgressLine, OnARealTerminal_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the progress line's test drives a POSIX pseudo-terminal");
}
#else
#include <sys/wait.h>

#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "cli/cli_on_terminal.h"
#include "common/temp_dir.h"

namespace quillock {
namespace {
using testing::CliOnTerminal;
using testing::TempDir;

// One large file with the slowest cipher: "overall" follows the file instead
// of staying at 0% until the job's end, and once Ctrl-C has stopped the job
// nothing on the terminal claims it complete.
TEST(ProgressLine, FollowsAOneFileJobAndStaysWhereItWasCancelled) {
  TempDir dir;
  const auto big = dir / "big.bin";
  testing::WriteFile(big, std::string(std::size_t(96) << 20, 'q'));
  testing::WriteFile(dir / "pw", std::string("progress\n"));
  CliOnTerminal cli({"encrypt", "-a", "12", "-s", "leave", "--password-file", (dir / "pw").string(), big.string()});
  ASSERT_TRUE(cli.Started());

  const std::regex partway(R"(\[0/1\] [^\r\n]*overall +[1-9][0-9]?%)");
  ASSERT_TRUE(cli.WaitUntil([&](const std::string& shown) { return std::regex_search(shown, partway); }))
      << cli.Shown();
  const std::size_t seenBefore = cli.Shown().size();
  cli.Type("\x03");
  const int status = cli.WaitForExit();
  ASSERT_NE(status, -1) << "the program did not end";
  cli.ReadRest();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  const std::string after = cli.Shown().substr(seenBefore);
  EXPECT_EQ(after.find("100%"), std::string::npos) << after;
  EXPECT_EQ(after.find("[1/1]"), std::string::npos) << after;
  EXPECT_NE(after.find("Cancelled: 0 of 1 files done."), std::string::npos) << after;
  EXPECT_FALSE(std::filesystem::exists(dir / "big.bin.enc"));
}

}  // namespace
}  // namespace quillock
#endif
