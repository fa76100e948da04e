// Staging files: what an interrupted job left is named by the next job that
// works in its folder and removed by clean, unless a running job holds it;
// and a file the job refuses leaves none behind, not even for a moment.

#include <cstdlib>

#include "faults/fault_fixture.h"

namespace quillock::faults {
namespace {
using quillock::testing::WriteFile;

// Staging files left by killed jobs were never mentioned again, and one
// could hold the only complete copy of a file or its plaintext.
TEST_F(Faults, StagingFilesLeftBehindAreNamedAndCleaned) {
  const fs::path folder = dir / "d", sub = folder / "sub";
  fs::create_directories(sub);
  const fs::path left = folder / ".quillock-00000000000000aa.tmp", below = sub / ".quillock-00000000000000bb.tmp",
                 held = folder / ".quillock-00000000000000cc.tmp";
  for (const auto& path : {left, below, held}) WriteFile(path, std::string("partial\n"));
  WriteFile(folder / "x", std::string("x\n"));
  WriteFile(sub / "y", std::string("y\n"));
  quillock::testing::FileHolder running(held, true);
  ASSERT_TRUE(running.holding());

  // A job names each once, the one a running job holds not at all, and
  // touches none; they do not make it fail.
  const auto job = Job("encrypt", {"-r", folder.string()});
  EXPECT_EQ(job.exitCode, 0) << job.err;
  for (const auto& path : {left, below}) {
    const std::string line = "  " + path.string() + ": left by an interrupted job\n";
    EXPECT_TRUE(Contains(job.err, line)) << job.err;
    EXPECT_EQ(job.err.find(line), job.err.rfind(line)) << job.err;
  }
  EXPECT_FALSE(Contains(job.err, held.string())) << job.err;
  for (const auto& path : {left, below, held}) EXPECT_TRUE(fs::exists(path));

  const auto flat = Cli({"clean", folder.string()});
  EXPECT_EQ(flat.exitCode, 1) << flat.err;
  EXPECT_TRUE(Contains(flat.out, left.string() + ": removed")) << flat.out;
  EXPECT_TRUE(Contains(flat.err, held.string() + ": a running job is writing it; left")) << flat.err;
  EXPECT_TRUE(fs::exists(below));
  const auto tree = Cli({"clean", "-r", folder.string()});
  EXPECT_TRUE(Contains(tree.out, below.string() + ": removed")) << tree.out;
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(below));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(folder / "x.enc"));
}

// A refused file is refused "without writing anything", but the staging
// file was made before the header was read: it is made only after.
TEST_F(Faults, AContainerThePasswordDoesNotOpenMakesNoStagingFile) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  const fs::path file = dir / "c", trace = dir / "trace", wrong = dir / "wrong";
  WriteFile(file, std::string("contents\n"));
  EncryptInPlace(file);
  WriteFile(wrong, std::string("not the password\n"));
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") + ":detect_leaks=0";
  const auto run = quillock::testing::Run({"/usr/bin/strace", "-f", "-e", "trace=open,openat,creat", "-o",
                                           trace.string(), "/usr/bin/env", options, QUILLOCK_CLI_PATH, "decrypt",
                                           "-q", "-s", "delete", "--password-file", wrong.string(), file.string()});
  if (run.exitCode != 1 && Contains(run.err, "PTRACE")) GTEST_SKIP() << "tracing is not allowed here: " << run.err;
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "1 file(s) skiped because bad password.")) << run.err;
  const std::string calls = ReadText(trace);
  EXPECT_FALSE(Contains(calls, ".quillock-")) << calls;
}

}  // namespace
}  // namespace quillock::faults
