#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/process.h"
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
  auto full = OpenWith("/dev/full", Access::Write, Share::ReadWrite);
  ASSERT_TRUE(full);
  const char data[100] = {};
  EXPECT_EQ(full->Write(data, sizeof data), 0u);
  EXPECT_TRUE(full->WriteFailed());
  EXPECT_EQ(full->BytesWritten(), 0u);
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
