/*
 * Checks a held directory against real files: listing, refusing links, acting on entries after the
 * path has been taken over, renames, removals, hidden marks and times. The tests set up files
 * through paths, open the directory with OpenFolder, act on entries by bare name, and mostly look
 * at the outcome through paths again, so the object's answers meet an independent view. Each test
 * has its own TempDir, declared before the Folder so that the Folder is destroyed first.
 */
#include "platform/folder.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "common/process.h"
#include "common/system_only.h"
#include "common/temp_dir.h"

namespace quillock::platform {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value; a failed
// open is recorded with its path and message.
std::unique_ptr<Folder> OpenFolder(const fs::path& path) {
  std::error_code error;
  auto folder = Folder::Open(path, LastStep::NoFollow, error);
  EXPECT_TRUE(folder) << path << ": " << error.message();
  return folder;
}

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Folder, ListsEntriesInNameOrderWithTheirKinds) {
  TempDir dir;
  // Written before "a", so that creation order differs from the name order expected below.
  testing::WriteFile(dir / "b", std::string("b"));
  testing::WriteFile(dir / "a", std::string("a"));
  fs::create_directory(dir / "sub");
  auto folder = OpenFolder(dir.path());
  std::vector<FolderEntry> entries;
  std::error_code error;
  ASSERT_TRUE(folder->List(entries, error)) << error.message();
  // Exactly three means that the "." and ".." entries are left out; the indexing below relies on
  // this count.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a");
  EXPECT_EQ(entries[0].kind, EntryKind::File);
  EXPECT_EQ(entries[1].name, "b");
  EXPECT_EQ(entries[2].name, "sub");
  EXPECT_EQ(entries[2].kind, EntryKind::Folder);
  EXPECT_EQ(folder->KindOf("none", error), EntryKind::Missing);
  EXPECT_EQ(folder->PathOf("a"), dir / "a");
  // A second listing starts from the beginning again.
  ASSERT_TRUE(folder->List(entries, error));
  // The vector still held three entries from the first call, so List must replace its contents:
  // appending would give six.
  EXPECT_EQ(entries.size(), 3u);
}

// A link is listed as a link and never opened as a folder or a file, and a
// folder named by a link is opened only when its last step may be one.
TEST(Folder, LinksAreNeverFollowedInside_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("a symbolic link needs a privilege on Windows, and Wine cannot make one");
  TempDir dir;
  fs::create_directory(dir / "real");
  testing::WriteFile(dir / "real/f", std::string("outside"));
  fs::create_directory(dir / "sel");
  // Link targets resolve from the link's own directory, so this one leads to the existing "real";
  // the refusals below are not caused by a dangling link.
  fs::create_directory_symlink("../real", dir / "sel/sub");
  fs::create_symlink("../real/f", dir / "sel/file");
  auto folder = OpenFolder(dir / "sel");
  std::error_code error;
  EXPECT_EQ(folder->KindOf("sub", error), EntryKind::Link);
  EXPECT_FALSE(folder->OpenFolder("sub", error));
  EXPECT_TRUE(error);
  EXPECT_FALSE(folder->OpenFile("file", Access::Read, Share::All, Disposition::OpenExisting, error));
  EXPECT_TRUE(error);
  // The same path is opened twice and only the LastStep argument differs, so that argument alone
  // decides whether the final link is followed.
  EXPECT_FALSE(Folder::Open(dir / "sel/sub", LastStep::NoFollow, error));
  EXPECT_TRUE(Folder::Open(dir / "sel/sub", LastStep::Follow, error));
}

// The folder held is the folder acted on, whatever its path names meanwhile:
// on Linux it may move and a link take its path; on Windows it cannot move.
TEST(Folder, AHeldFolderIsActedOnWhereverItsPathLeads) {
  TempDir dir;
  fs::create_directory(dir / "sel");
  fs::create_directory(dir / "other");
  testing::WriteFile(dir / "sel/f", std::string("mine"));
  testing::WriteFile(dir / "other/f", std::string("theirs"));
  auto folder = OpenFolder(dir / "sel");
  const auto identity = folder->Identity();
  ASSERT_TRUE(identity);
  std::error_code moved;
  // The error_code overload reports a refused rename in `moved` instead of throwing, since refusal
  // is the expected result on Windows.
  fs::rename(dir / "sel", dir / "sel.moved", moved);
#ifdef _WIN32
  EXPECT_TRUE(moved) << "a held folder was renamed";
#else
  ASSERT_FALSE(moved) << moved.message();
  // The old path now leads to "other", which has its own "f". A removal that went by path would
  // delete that file instead of the one in "sel.moved".
  fs::create_directory_symlink("other", dir / "sel");
  std::error_code error;
  ASSERT_TRUE(folder->RemoveFile("f", error)) << error.message();
  EXPECT_FALSE(fs::exists(dir / "sel.moved/f"));
  EXPECT_EQ(Text(testing::ReadFile(dir / "other/f")), "theirs");
  EXPECT_TRUE(folder->Identity()->SameFile(*identity));
#endif
}

TEST(Folder, RenamesExchangesAndRemovals) {
  TempDir dir;
  testing::WriteFile(dir / "a", std::string("A"));
  testing::WriteFile(dir / "b", std::string("B"));
  fs::create_directories(dir / "full/x");
  fs::create_directory(dir / "empty");
  auto folder = OpenFolder(dir.path());
  std::error_code error;

  EXPECT_FALSE(folder->Rename("a", "b", false, error));
  EXPECT_EQ(error, std::errc::file_exists);
  // Either outcome passes, provided a refusal reports operation_not_supported. Both leave the
  // names "a" and "b" in place, so the steps below work the same way.
  if (folder->Exchange("a", "b", error)) {
    EXPECT_EQ(Text(testing::ReadFile(dir / "a")), "B");
    EXPECT_EQ(Text(testing::ReadFile(dir / "b")), "A");
  } else {
    EXPECT_EQ(error, std::errc::operation_not_supported);
  }
  ASSERT_TRUE(folder->Rename("a", "c", false, error)) << error.message();
  // With true the taken name is replaced: "c" becomes "b", and neither "a" nor "c" remains.
  ASSERT_TRUE(folder->Rename("c", "b", true, error)) << error.message();
  EXPECT_FALSE(fs::exists(dir / "a"));

  EXPECT_FALSE(folder->RemoveFolder("full", error));
  EXPECT_EQ(error, std::errc::directory_not_empty);
  EXPECT_TRUE(fs::exists(dir / "full/x"));
  EXPECT_TRUE(folder->RemoveFolder("empty", error)) << error.message();
  EXPECT_FALSE(folder->RemoveFile("full", error));
  EXPECT_TRUE(folder->RemoveFile("b", error)) << error.message();
  EXPECT_FALSE(fs::exists(dir / "b"));
  EXPECT_TRUE(folder->Sync());
}

TEST(Folder, HiddenMarksAndTimesByName) {
  TempDir dir;
  testing::WriteFile(dir / "f", std::string("f"));
  auto folder = OpenFolder(dir.path());
  EXPECT_FALSE(folder->IsHidden("f"));
  ASSERT_TRUE(folder->SetHidden("f", true));
  EXPECT_TRUE(folder->IsHidden("f"));
  // Read back through the path, so the mark cannot live only in the Folder object.
  EXPECT_TRUE(GetAttributes(dir / "f")->hidden);
  // The final 123 would be lost if the time were cut to whole seconds.
  ASSERT_TRUE(folder->SetLastWriteTime("f", 1'500'000'000'123));
  EXPECT_EQ(ReadFileTimes(dir / "f").lastWriteMs, 1'500'000'000'123);
#ifndef _WIN32
  // The name's line goes with the file.
  std::error_code error;
  // "f" was the only marked name, so the .hidden file itself must go once its line is removed.
  ASSERT_TRUE(folder->RemoveFile("f", error));
  EXPECT_FALSE(fs::exists(dir / ".hidden"));
#endif
}

}  // namespace
}  // namespace quillock::platform
