/*
 * Opens real files in a temporary folder with different access, sharing and disposition, and
 * checks both the returned pointer and the error code. A null pointer means the open was refused.
 * An open File keeps its claim on the file until it is closed or destroyed, so the scopes and
 * lifetimes of the handles are part of what is tested. The write tests compare the returned count
 * with the counters and error state the File keeps.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "common/file_size_limit.h"
#include "common/system_only.h"
#include "common/temp_dir.h"
#include "platform/text_path.h"

namespace quillock::platform {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

// Drops the error code, so it suits checks that need to know just whether the open succeeded.
std::unique_ptr<File> OpenWith(const fs::path& path, Access access, Share share) {
  std::error_code error;
  return File::Open(path, access, share, Disposition::OpenExisting, error);
}

TEST(File, ShareModesExcludeEachOtherAsOnWindows) {
  TempDir dir;
  testing::WriteFile(dir / "f", std::string("data"));
  {
    // The block limits this handle's life: its destructor gives up the exclusive claim, without
    // which the reader below could not open the file.
    auto exclusive = OpenWith(dir / "f", Access::ReadWrite, Share::None);
    ASSERT_TRUE(exclusive);
    EXPECT_FALSE(OpenWith(dir / "f", Access::Read, Share::ReadWrite));
    EXPECT_FALSE(OpenWith(dir / "f", Access::ReadWrite, Share::None));
  }
  auto reader = OpenWith(dir / "f", Access::Read, Share::ReadWrite);
  ASSERT_TRUE(reader);
  // This handle is a temporary and is closed at the end of the statement, which leaves the reader
  // as the one conflict for the open that follows.
  EXPECT_TRUE(OpenWith(dir / "f", Access::ReadWrite, Share::ReadWrite));
  std::error_code error;
  // The reader shares everything, so the refusal comes from the newcomer's side: Share::None
  // cannot be granted while another handle is open.
  EXPECT_FALSE(File::Open(dir / "f", Access::ReadWrite, Share::None, Disposition::OpenExisting, error));
  EXPECT_EQ(error, std::errc::device_or_resource_busy);
}

TEST(File, MissingFileAndFolderAreRefusedWithAReason) {
  TempDir dir;
  std::error_code error;
  EXPECT_FALSE(File::Open(dir / "none", Access::Read, Share::All, Disposition::OpenExisting, error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(File::Open(dir.path(), Access::Read, Share::All, Disposition::OpenExisting, error));
  EXPECT_TRUE(error);
}

TEST(File, APipeIsRefusedAtOnce_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("named pipes in a folder are a Linux thing");
#ifndef _WIN32
  TempDir dir;
  std::error_code error;
  // A pipe would block the open until a writer came; it is refused at once.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(File::Open(dir / "pipe", Access::Read, Share::All, Disposition::OpenExisting, error));
  EXPECT_EQ(error, std::errc::invalid_argument);
#endif
}

TEST(File, AFullDiskIsAFailedWriteNotASilentOne_LinuxOnly) {
  if (!testing::kFileSizeLimitWorks) GTEST_SKIP() << "Linux only: a per-process file size limit fills the disk";
  TempDir dir;
  std::error_code error;
  auto full = File::Open(dir / "f", Access::Write, Share::ReadWrite, Disposition::CreateNew, error);
  ASSERT_TRUE(full);
  testing::FileSizeLimit limit(40);
  const char data[100] = {};
  // Of the 100 bytes asked for, 40 fit under the limit. Linux answers a write that crosses the
  // limit with the part that fitted and gives the error on the next attempt, so the short count
  // and the failure state are both asserted.
  EXPECT_EQ(full->Write(data, sizeof data), 40u);
  EXPECT_TRUE(full->WriteFailed());
  EXPECT_EQ(full->BytesWritten(), 40u);
  EXPECT_EQ(full->LastError(), std::errc::file_too_large);
}

// The system's device that swallows writes, under its usual name.
fs::path NullDevice() {
#ifdef _WIN32
  return fs::path(L"\\\\.\\NUL");
#else
  return "/dev/null";
#endif
}

// Only regular files are opened, and never through a link at the last step.
TEST(File, LinksDevicesAndFoldersAreRefused) {
  TempDir dir;
  testing::WriteFile(dir / "target", std::string("x"));
  // Windows lets only some users make links (and Wine none): then the link
  // cases are left out.
  std::error_code linked;
  // The overload with an error code does not throw where links are not permitted; linked then
  // stays set and steers the two link checks below.
  fs::create_symlink(dir / "target", dir / "link", linked);
  fs::create_directory(dir / "folder");
  std::error_code error;
  std::vector<fs::path> refused = {dir / "folder", NullDevice()};
  if (!linked) refused.push_back(dir / "link");
  for (const auto& path : refused) {
    SCOPED_TRACE(path.string());
    EXPECT_FALSE(File::Open(path, Access::Read, Share::All, Disposition::OpenExisting, error));
    EXPECT_TRUE(error);
  }
  if (!linked) {
    // A new file is never created through a link planted at its name.
    fs::create_symlink(dir / "elsewhere", dir / "planted");
    EXPECT_FALSE(File::Open(dir / "planted", Access::Write, Share::Read, Disposition::CreateNew, error));
    // The link's target does not exist, so an open that followed the link would create it here.
    // Checking the target catches that even if the open also reported a failure.
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  }
}

TEST(File, CreateTruncatesAndCountsBytes) {
  TempDir dir;
  testing::WriteFile(dir / "f", std::string(100, 'x'));
  std::error_code error;
  auto file = File::Open(dir / "f", Access::Write, Share::Read, Disposition::CreateAlways, error);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Write("abc", 3), 3u);
  EXPECT_TRUE(file->Flush());
  // The file held 100 bytes before the open, so a size of 3 shows it was emptied and not just
  // overwritten at the front. Size and BytesWritten agree because writing began in an empty file.
  EXPECT_EQ(file->Size(), 3u);
  EXPECT_EQ(file->BytesWritten(), 3u);
  EXPECT_FALSE(file->WriteFailed());
}

TEST(File, CreateNewRefusesATakenName) {
  TempDir dir;
  testing::WriteFile(dir / "taken", std::string("keep"));
  std::error_code error;
  EXPECT_FALSE(File::Open(dir / "taken", Access::Write, Share::Read, Disposition::CreateNew, error));
  EXPECT_EQ(error, std::errc::file_exists);
  // The four bytes of "keep" are still there: the refused open must not have truncated the file on
  // its way to failing.
  EXPECT_EQ(testing::ReadFile(dir / "taken").size(), 4u);
}

// Names in any script and paths longer than the old 260-character limit
// reach the system intact; the identity tells the open file from another.
TEST(File, NonAsciiNamesAndLongPathsWork) {
  TempDir dir;
  fs::path deep = dir.path();
  // Six names of 50 letters with their separators add 306 characters, which passes 260 before the
  // temporary folder's own path or the file name is counted.
  for (int i = 0; i < 6; ++i) deep /= std::string(50, char('a' + i));
  fs::create_directories(deep);
  // The names go through PathFromUtf8 because a path built from a plain char string on Windows is
  // read in the system's code page, not as UTF-8.
  const fs::path names[] = {dir.path() / PathFromUtf8("Grüße – 文件 – кошка.txt"),
                            deep / PathFromUtf8("ünïcode-and-long.bin")};
  for (const auto& path : names) {
    SCOPED_TRACE(Utf8Of(path));
    std::error_code error;
    auto file = File::Open(path, Access::Write, Share::Read, Disposition::CreateNew, error);
    ASSERT_TRUE(file) << error.message();
    EXPECT_EQ(file->Write("12345", 5), 5u);
    // Taken from the open handle after the write, so it already covers the five bytes. It is
    // compared below with the identity looked up by name once the handle is closed.
    const auto open = file->Identity();
    file->Close();
    const auto named = IdentityOf(path);
    ASSERT_TRUE(open && named);
    EXPECT_TRUE(named->Unchanged(*open));
    EXPECT_EQ(named->size, 5u);
    EXPECT_EQ(named->links, 1u);
    // The counter-check: a comparison that called everything the same file would pass the lines
    // above but fail here.
    EXPECT_FALSE(named->SameFile(*IdentityOf(dir.path())));
  }
  EXPECT_TRUE(fs::exists(names[0]));
  EXPECT_GT(Utf8Of(names[1]).size(), 300u);
}

}  // namespace
}  // namespace quillock::platform
