#include "platform/filesystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/process.h"
#include "common/temp_dir.h"

namespace quillock::platform {
namespace {
using testing::TempDir;

TEST(InUse, OnlyAFileNobodyHoldsCanBeOpenedExclusively) {
  TempDir dir;
  testing::WriteFile(dir / "free", std::string("x"));
  testing::WriteFile(dir / "open", std::string("x"));
  testing::WriteFile(dir / "locked", std::string("x"));
  EXPECT_TRUE(CanOpenExclusively(dir / "free"));
  testing::FileHolder holder(dir / "open", false);
  ASSERT_TRUE(holder.holding());
  EXPECT_FALSE(CanOpenExclusively(dir / "open"));
  testing::FileHolder locker(dir / "locked", true);
  ASSERT_TRUE(locker.holding());
  EXPECT_FALSE(CanOpenExclusively(dir / "locked"));
  EXPECT_FALSE(CanOpenExclusively(dir / "missing"));
}

TEST(Attributes, HiddenLivesInTheFoldersHiddenList) {
  TempDir dir;
  testing::WriteFile(dir / "a", std::string("x"));
  testing::WriteFile(dir / "b", std::string("x"));
  EXPECT_TRUE(SetHidden(dir / "a", true));
  EXPECT_TRUE(SetHidden(dir / "b", true));
  EXPECT_TRUE(GetAttributes(dir / "a")->hidden);
  EXPECT_EQ(testing::ReadFile(dir / ".hidden").size(), 4u);  // "a\nb\n"
  EXPECT_TRUE(SetHidden(dir / "a", false));
  EXPECT_FALSE(GetAttributes(dir / "a")->hidden);
  EXPECT_TRUE(GetAttributes(dir / "b")->hidden);
  EXPECT_TRUE(DeleteFile(dir / "b"));
  EXPECT_FALSE(std::filesystem::exists(dir / ".hidden"));  // no stale entries left behind
}

TEST(Attributes, ArchiveOnlyClearsReadOnlyAndHidden) {
  TempDir dir;
  testing::WriteFile(dir / "a", std::string("x"));
  ASSERT_TRUE(SetAttributes(dir / "a", {.readOnly = true, .hidden = true}));
  auto before = *GetAttributes(dir / "a");
  EXPECT_TRUE(before.readOnly);
  EXPECT_TRUE(before.hidden);
  EXPECT_TRUE(SetArchiveOnly(dir / "a"));
  auto after = *GetAttributes(dir / "a");
  EXPECT_FALSE(after.readOnly);
  EXPECT_FALSE(after.hidden);
}

TEST(Times, LastWriteTimeKeepsMilliseconds) {
  TempDir dir;
  testing::WriteFile(dir / "a", std::string("x"));
  const std::int64_t when = 1234567890123;  // 2009-02-13 23:31:30.123 UTC
  ASSERT_TRUE(SetLastWriteTime(dir / "a", when));
  EXPECT_EQ(ReadFileTimes(dir / "a").lastWriteMs, when);
  EXPECT_THROW(ReadFileTimes(dir / "missing"), std::system_error);
}

TEST(Rename, RefusesToReplaceAnExistingFile) {
  TempDir dir;
  testing::WriteFile(dir / "a", std::string("a"));
  testing::WriteFile(dir / "b", std::string("b"));
  EXPECT_FALSE(RenameFile(dir / "a", dir / "b"));
  EXPECT_EQ(testing::ReadFile(dir / "b")[0], 'b');
  EXPECT_TRUE(RenameFile(dir / "a", dir / "c"));
  EXPECT_TRUE(FileExists(dir / "c"));
  EXPECT_FALSE(FileExists(dir / "a"));
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_TRUE(DirectoryExists(dir.path()));
}

}  // namespace
}  // namespace quillock::platform
