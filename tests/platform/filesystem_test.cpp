/*
 * Exercises the operations that work on a path: the in-use check, attributes, times, renames and
 * the kind of an entry. A typical test builds its own state in a temporary folder, changes it
 * through one function and reads it back through another, or from the raw bytes on disk. Where
 * Linux and Windows store a property differently, separate tests cover each side and are skipped
 * on the other.
 */
#include "platform/filesystem.h"

#include <gtest/gtest.h>

#include "common/process.h"
#include "platform/file.h"
#include "common/system_only.h"
#include "common/temp_dir.h"

namespace quillock::platform {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

TEST(InUse, OnlyAFileNobodyHoldsCanBeOpenedExclusively) {
  TempDir dir;
  testing::WriteFile(dir / "free", std::string("x"));
  testing::WriteFile(dir / "open", std::string("x"));
  testing::WriteFile(dir / "locked", std::string("x"));
  EXPECT_TRUE(CanOpenExclusively(dir / "free"));
  testing::FileHolder holder(dir / "open", false);
  // Checked before the refusal is tested, so that a holder which failed to get the file is
  // reported as such. Both holders stay in scope to the end of the test.
  ASSERT_TRUE(holder.holding());
  EXPECT_FALSE(CanOpenExclusively(dir / "open"));
  testing::FileHolder locker(dir / "locked", true);
  ASSERT_TRUE(locker.holding());
  EXPECT_FALSE(CanOpenExclusively(dir / "locked"));
  // A missing file also gives false, so a caller cannot take false alone to mean that somebody
  // holds the file.
  EXPECT_FALSE(CanOpenExclusively(dir / "missing"));
}

// The in-use test only looks: attributes, times and bytes stay as they were.
TEST(InUse, TheTestChangesNothing) {
  TempDir dir;
  testing::WriteFile(dir / "a", std::string("bytes"));
  // Flags and an old write time are set first so that a check which cleared them or touched the
  // file would show up as a difference.
  ASSERT_TRUE(SetAttributes(dir / "a", {.readOnly = true, .hidden = true}));
  ASSERT_TRUE(SetLastWriteTime(dir / "a", 1234567890123));
  // Must come after the setup: the identity has to describe the file as it is just before the
  // check.
  const auto before = IdentityOf(dir / "a");
  EXPECT_TRUE(CanOpenExclusively(dir / "a"));
  const auto attributes = GetAttributes(dir / "a");
  EXPECT_TRUE(attributes->readOnly);
  EXPECT_TRUE(attributes->hidden);
  EXPECT_EQ(ReadFileTimes(dir / "a").lastWriteMs, 1234567890123);
  EXPECT_TRUE(IdentityOf(dir / "a")->Unchanged(*before));
  // Comes last because it clears the read-only and hidden flags that the lines above compare.
  EXPECT_TRUE(SetArchiveOnly(dir / "a"));
}

TEST(Attributes, HiddenLivesInTheFoldersHiddenList_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("hidden is a file attribute on Windows, not a list in the folder");
  TempDir dir;
  testing::WriteFile(dir / "a", std::string("x"));
  testing::WriteFile(dir / "b", std::string("x"));
  EXPECT_TRUE(SetHidden(dir / "a", true));
  EXPECT_TRUE(SetHidden(dir / "b", true));
  EXPECT_TRUE(GetAttributes(dir / "a")->hidden);
  // Each hidden name takes one line, so two one-letter names with their newlines make 2 + 2 = 4
  // bytes.
  EXPECT_EQ(testing::ReadFile(dir / ".hidden").size(), 4u);  // "a\nb\n"
  EXPECT_TRUE(SetHidden(dir / "a", false));
  EXPECT_FALSE(GetAttributes(dir / "a")->hidden);
  // Taking one name off the list must leave the others on it.
  EXPECT_TRUE(GetAttributes(dir / "b")->hidden);
  // By now b is the sole name on the list, so deleting it leaves the list empty, and the list file
  // itself has to go too.
  EXPECT_TRUE(DeleteFile(dir / "b"));
  EXPECT_FALSE(fs::exists(dir / ".hidden"));  // no stale entries left behind
}

TEST(Attributes, HiddenIsTheFilesOwnAttribute_WindowsOnly) {
  QUILLOCK_WINDOWS_ONLY("Linux keeps hidden names in the folder's .hidden list");
#ifdef _WIN32
  TempDir dir;
  testing::WriteFile(dir / "a", std::string("x"));
  EXPECT_TRUE(SetHidden(dir / "a", true));
  // Asks the system directly, so that SetHidden and GetAttributes cannot agree with each other on
  // a wrong place for the flag.
  EXPECT_TRUE(::GetFileAttributesW((dir / "a").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(GetAttributes(dir / "a")->hidden);
  EXPECT_FALSE(fs::exists(dir / ".hidden"));
  // A read-only file is still deleted when asked, as on Linux.
  ASSERT_TRUE(SetAttributes(dir / "a", {.readOnly = true, .hidden = true}));
  EXPECT_TRUE(DeleteFile(dir / "a"));
  EXPECT_FALSE(fs::exists(dir / "a"));
#endif
}

TEST(Attributes, ArchiveOnlyClearsReadOnlyAndHidden) {
  TempDir dir;
  testing::WriteFile(dir / "a", std::string("x"));
  ASSERT_TRUE(SetAttributes(dir / "a", {.readOnly = true, .hidden = true}));
  auto before = *GetAttributes(dir / "a");
  // Both flags are confirmed as set first; otherwise the two false results at the end could mean
  // they had never been there.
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
  // The value is 1234567890 seconds and 123 milliseconds. Storing whole seconds would read back as
  // 1234567890000 and fail.
  EXPECT_EQ(ReadFileTimes(dir / "a").lastWriteMs, when);
  // Reading the times of a missing file throws, unlike the setters in these tests, which report
  // through a bool.
  EXPECT_THROW(ReadFileTimes(dir / "missing"), std::system_error);
}

TEST(Times, CreationTimeCanBeSet_WindowsOnly) {
  QUILLOCK_WINDOWS_ONLY("Linux cannot set a file's birth time");
  if (testing::RunningUnderWine()) GTEST_SKIP() << "Wine keeps no settable creation time on a Linux file system";
  TempDir dir;
  testing::WriteFile(dir / "a", std::string("x"));
  // The two times differ in both seconds and milliseconds, so a mix-up of the fields or a lost
  // fraction shows.
  const std::int64_t created = 1000000000456, written = 1234567890123;
  ASSERT_TRUE(SetLastWriteTime(dir / "a", written));
  ASSERT_TRUE(SetCreationTime(dir / "a", created));
  const FileTimes times = ReadFileTimes(dir / "a");
  ASSERT_TRUE(times.creationMs);
  EXPECT_EQ(*times.creationMs, created);
  // The creation time was set last, so this proves that setting it left the write time alone.
  EXPECT_EQ(times.lastWriteMs, written);
}

TEST(Rename, RefusesToReplaceAnExistingFile) {
  TempDir dir;
  testing::WriteFile(dir / "a", std::string("a"));
  testing::WriteFile(dir / "b", std::string("b"));
  EXPECT_FALSE(RenameFile(dir / "a", dir / "b"));
  std::error_code error;
  // Repeats the refused rename through the overload that gives the reason. Both refusals must
  // leave a where it is, since the rename to c below still needs it.
  EXPECT_FALSE(RenameFile(dir / "a", dir / "b", error));
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_EQ(testing::ReadFile(dir / "b")[0], 'b');
  EXPECT_TRUE(RenameFile(dir / "a", dir / "c"));
  EXPECT_TRUE(FileExists(dir / "c"));
  EXPECT_FALSE(FileExists(dir / "a"));
  // An existing folder is not a file to FileExists; DirectoryExists is the one that answers for
  // it.
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_TRUE(DirectoryExists(dir.path()));
}

// Replacing takes the place of what has the name, a read-only file too.
TEST(Rename, ReplacingTakesThePlaceOfTheTarget) {
  TempDir dir;
  testing::WriteFile(dir / "new", std::string("new"));
  testing::WriteFile(dir / "old", std::string("old!"));
  ASSERT_TRUE(SetAttributes(dir / "old", {.readOnly = true, .hidden = false}));
  std::error_code error;
  EXPECT_TRUE(RenameReplacing(dir / "new", dir / "old", error)) << error.message();
  // The contents differ in length, 3 bytes for "new" and 4 for "old!", so the size alone tells
  // which file now has the name.
  EXPECT_EQ(testing::ReadFile(dir / "old").size(), 3u);
  EXPECT_FALSE(FileExists(dir / "new"));
  // The first call moved the source away, so the same call now fails for want of a source,
  // although the target exists.
  EXPECT_FALSE(RenameReplacing(dir / "new", dir / "old", error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(Kinds, NamesAreToldApartWithoutFollowingLinks) {
  TempDir dir;
  testing::WriteFile(dir / "file", std::string("x"));
  EXPECT_EQ(KindOf(dir / "file"), EntryKind::File);
  EXPECT_EQ(KindOf(dir.path()), EntryKind::Folder);
  EXPECT_EQ(KindOf(dir / "missing"), EntryKind::Missing);
  std::error_code linked;
  fs::create_symlink(dir / "file", dir / "link", linked);
  if (!linked) {
    // The link points at a regular file, so a lookup that followed it would answer File.
    EXPECT_EQ(KindOf(dir / "link"), EntryKind::Link);
  }
}

}  // namespace
}  // namespace quillock::platform
