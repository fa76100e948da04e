#include "shred/wipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/process.h"
#include "common/system_only.h"
#include "common/temp_dir.h"
#include "platform/folder.h"

namespace quillock {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

// A display that records what the wipe reports and lets a test look at the
// file between passes.
class RecordingDisplay final : public WipeDisplay {
 public:
  bool cancel = false;  // what CancelRequested answers
  std::vector<int> passesStarted;
  std::vector<std::uint64_t> resetSizes;
  int finishedPasses = 0;
  std::uint64_t lastKilobytes = 0;
  std::function<void(int pass)> onPassStarted;
  // Called where the wipe asks about Cancel: after every chunk it writes.
  std::function<void()> onCancelQuestion;

  void PassStarted(int pass) override {
    passesStarted.push_back(pass);
    if (onPassStarted) onPassStarted(pass);
  }
  void PassReset(int, std::uint64_t size) override { resetSizes.push_back(size); }
  void PassProgress(int, std::uint64_t kilobytes, const std::string&) override { lastKilobytes = kilobytes; }
  void PassFinished() override { ++finishedPasses; }
  bool CancelRequested() override {
    if (onCancelQuestion) onCancelQuestion();
    return cancel;
  }
};

bool FolderIsEmpty(const fs::path& folder) { return fs::directory_iterator(folder) == fs::directory_iterator(); }

TEST(Wipe, FilesOfEverySizeAreOverwrittenRenamedAndDeleted) {
  for (std::size_t size : {std::size_t(0), std::size_t(20000), std::size_t(32768)}) {
    TempDir dir;
    testing::WriteFile(dir / "secret.txt", testing::RandomBytes(size));
    RecordingDisplay display;
    std::vector<std::uint64_t> sizesSeen;
    display.onPassStarted = [&](int) { sizesSeen.push_back(fs::file_size(dir / "secret.txt")); };
    WipeFile(dir / "secret.txt", display);
    EXPECT_TRUE(FolderIsEmpty(dir.path())) << size;
    EXPECT_EQ(display.passesStarted, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(display.resetSizes, std::vector<std::uint64_t>(3, size));
    EXPECT_EQ(sizesSeen, std::vector<std::uint64_t>(3, size));  // the length never changes
    // A trailing partial chunk fills the bar; 32768 bytes end on a whole chunk.
    EXPECT_EQ(display.finishedPasses, size % 16384 ? 3 : 0) << size;
  }
}

TEST(Wipe, PassesWriteAPatternItsComplementAndASecondPattern) {
  TempDir dir;
  const std::size_t size = 3 * 16384 + 1000;
  testing::WriteFile(dir / "f", std::vector<std::uint8_t>(size, 255));
  std::vector<std::uint8_t> afterPass1, afterPass2;
  RecordingDisplay display;
  display.onPassStarted = [&](int pass) {
    if (pass == 2) afterPass1 = testing::ReadFile(dir / "f");
    if (pass == 3) afterPass2 = testing::ReadFile(dir / "f");
  };
  // The form a job uses on the source it holds, which lets others read:
  // the file can be looked at between passes on every system.
  std::error_code error;
  const auto folder = platform::Folder::Open(dir.path(), platform::LastStep::NoFollow, error);
  ASSERT_TRUE(folder) << error.message();
  WipeContents(WipeTarget{*folder, "f", platform::IdentityOf(dir / "f")}, display);
  ASSERT_EQ(afterPass1.size(), size);
  ASSERT_EQ(afterPass2.size(), size);
  for (std::size_t i = 0; i < size; ++i) {
    ASSERT_NE(afterPass1[i], 255) << i;
    ASSERT_EQ(afterPass1[i], afterPass1[i % 16384]) << i;  // the 16 KiB block repeats
    ASSERT_EQ(afterPass2[i], 255 - afterPass1[i]) << i;
    ASSERT_NE(afterPass2[i], 0) << i;
  }
  EXPECT_NE(std::count(afterPass1.begin(), afterPass1.begin() + 16384, afterPass1[0]), 16384);
}

TEST(Wipe, ProgressIsReportedEveryThirtyChunks) {
  TempDir dir;
  testing::WriteFile(dir / "f", std::vector<std::uint8_t>(61 * 16384, 1));
  RecordingDisplay display;
  WipeFile(dir / "f", display);
  EXPECT_EQ(display.lastKilobytes, 60u * 16);
}

// A file another process has open is in use: a writer's later bytes would
// escape the wipe, so it is left unchanged, whether it is locked or not.
TEST(Wipe, AFileAnotherProcessHasOpenIsKeptUnchanged) {
  for (bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked" : "open for writing");
    TempDir dir;
    const auto content = testing::RandomBytes(5000);
    testing::WriteFile(dir / "held", content);
    RecordingDisplay display;
    {
      testing::FileHolder holder(dir / "held", locked);
      ASSERT_TRUE(holder.holding());
      try {
        WipeFile(dir / "held", display);
        ADD_FAILURE() << "the file was wiped";
      } catch (const WipeFailed& e) {
        EXPECT_EQ(e.Reason(), std::errc::device_or_resource_busy) << e.what();
      }
      EXPECT_FALSE(ShredFile(dir / "held", display));
    }
    // Read once the holder lets go: on Windows a file opened without sharing
    // cannot be read by anyone else either.
    EXPECT_EQ(testing::ReadFile(dir / "held"), content);
  }
  TempDir dir;
  RecordingDisplay display;
  EXPECT_FALSE(ShredFile(dir / "missing", display));
}

// Looked at only once the wipe stopped: while it runs the file is held
// against every other handle. Every 16 KiB block of a pass is the same, and
// pass 2 is pass 1's complement, so the blocks pass 2 reached are the
// complement of those it did not.
TEST(Wipe, CancelDuringPassTwoKeepsTheFileUnderItsName) {
  TempDir dir;
  const std::size_t size = 20 * 16384;
  testing::WriteFile(dir / "big.doc", std::vector<std::uint8_t>(size, 7));
  RecordingDisplay display;
  int pass = 0, chunksInPass2 = 0;
  display.onPassStarted = [&](int p) { pass = p; };
  display.onCancelQuestion = [&] {
    if (pass == 2 && ++chunksInPass2 == 4) display.cancel = true;
  };
  EXPECT_TRUE(WipeFile(dir / "big.doc", display).cancelled);
  ASSERT_TRUE(fs::exists(dir / "big.doc"));
  const auto now = testing::ReadFile(dir / "big.doc");
  ASSERT_EQ(now.size(), size);
  // The wipe asks after every chunk: the fourth question of pass 2 stops it
  // with chunks 0 to 3 overwritten by pass 2 and the rest as pass 1 left them.
  for (std::size_t i = 0; i < 16384; ++i) {
    ASSERT_EQ(now[i], now[3 * 16384 + i]) << i;
    ASSERT_EQ(now[i], 255 - now[4 * 16384 + i]) << i;
    ASSERT_EQ(now[4 * 16384 + i], now[19 * 16384 + i]) << i;
  }
  EXPECT_EQ(display.passesStarted, (std::vector<int>{1, 2}));
}

// A read-only file is made writable through its own handle: shredding a
// link never changes the mode of the file it points to.
TEST(Wipe, PermissionsChangeThroughTheFilesOwnHandle_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("a symbolic link needs a privilege on Windows, and Wine cannot make one");
  TempDir dir;
  testing::WriteFile(dir / "target", std::string("precious"));
  fs::permissions(dir / "target", fs::perms::owner_read);
  fs::create_symlink("target", dir / "link");
  RecordingDisplay display;
  std::string reason;
  EXPECT_FALSE(ShredFile(dir / "link", display, reason));
  EXPECT_EQ(fs::status(dir / "target").permissions(), fs::perms::owner_read) << reason;
  EXPECT_TRUE(fs::is_symlink(dir / "link"));

  EXPECT_TRUE(ShredFile(dir / "target", display, reason)) << reason;
  EXPECT_FALSE(fs::exists(dir / "target"));
}

}  // namespace
}  // namespace quillock
