#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/process.h"
#include "common/file_size_limit.h"
#include "common/temp_dir.h"

namespace quillock::platform {
namespace {
using testing::TempDir;

std::unique_ptr<File> OpenWith(const std::filesystem::path& path, Access access, Share share) {
  std::error_code error;
  return File::Open(path, access, share, Disposition::OpenExisting, error);
}

TEST(File, ShareModesExcludeEachOtherAsOnWindows) {
  TempDir dir;
  testing::WriteFile(dir / "f", std::string("data"));
  {
    auto exclusive = OpenWith(dir / "f", Access::ReadWrite, Share::None);
    ASSERT_TRUE(exclusive);
    EXPECT_FALSE(OpenWith(dir / "f", Access::Read, Share::ReadWrite));
    EXPECT_FALSE(OpenWith(dir / "f", Access::ReadWrite, Share::None));
  }
  auto reader = OpenWith(dir / "f", Access::Read, Share::ReadWrite);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(OpenWith(dir / "f", Access::ReadWrite, Share::ReadWrite));
  EXPECT_FALSE(OpenWith(dir / "f", Access::ReadWrite, Share::None));
}

TEST(File, MissingFileAndFolderAreRefusedWithAReason) {
  TempDir dir;
  std::error_code error;
  EXPECT_FALSE(File::Open(dir / "none", Access::Read, Share::All, Disposition::OpenExisting, error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(File::Open(dir.path(), Access::Read, Share::All, Disposition::OpenExisting, error));
  EXPECT_TRUE(error);
  // A pipe would block the open until a writer came; it is refused at once.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(File::Open(dir / "pipe", Access::Read, Share::All, Disposition::OpenExisting, error));
  EXPECT_EQ(error, std::errc::invalid_argument);
}

TEST(File, AFullDiskIsAFailedWriteNotASilentOne) {
  TempDir dir;
  std::error_code error;
  auto full = File::Open(dir / "f", Access::Write, Share::ReadWrite, Disposition::CreateNew, error);
  ASSERT_TRUE(full);
  testing::FileSizeLimit limit(40);
  const char data[100] = {};
  EXPECT_EQ(full->Write(data, sizeof data), 40u);
  EXPECT_TRUE(full->WriteFailed());
  EXPECT_EQ(full->BytesWritten(), 40u);
  EXPECT_EQ(full->LastError(), std::errc::file_too_large);
}

// Only regular files are opened, and never through a link at the last step.
TEST(File, LinksDevicesAndFoldersAreRefused) {
  TempDir dir;
  testing::WriteFile(dir / "target", std::string("x"));
  std::filesystem::create_symlink(dir / "target", dir / "link");
  std::filesystem::create_directory(dir / "folder");
  std::error_code error;
  for (const auto& path : {dir / "link", dir / "folder", std::filesystem::path("/dev/null")}) {
    SCOPED_TRACE(path.string());
    EXPECT_FALSE(File::Open(path, Access::Read, Share::All, Disposition::OpenExisting, error));
    EXPECT_TRUE(error);
  }
  // A new file is never created through a link planted at its name.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "planted");
  EXPECT_FALSE(File::Open(dir / "planted", Access::Write, Share::Read, Disposition::CreateNew, error));
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

TEST(File, CreateTruncatesAndCountsBytes) {
  TempDir dir;
  testing::WriteFile(dir / "f", std::string(100, 'x'));
  std::error_code error;
  auto file = File::Open(dir / "f", Access::Write, Share::Read, Disposition::CreateAlways, error);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Write("abc", 3), 3u);
  EXPECT_TRUE(file->Flush());
  EXPECT_EQ(file->Size(), 3u);
  EXPECT_EQ(file->BytesWritten(), 3u);
  EXPECT_FALSE(file->WriteFailed());
}

}  // namespace
}  // namespace quillock::platform
