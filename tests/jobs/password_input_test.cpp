// The password as it comes from a file: its first line, the byte-order mark
// a Windows editor puts first dropped, folders and unreadable files refused,
// and no copy of it left in memory; and the UTF-8 check the authenticated
// format needs.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/secure_wipe.h"
#include "common/memory_scan.h"
#include "common/system_only.h"
#include "common/temp_dir.h"
#include "jobs/password_input.h"

namespace quillock {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

TEST(PasswordInput, TheFirstLineWithoutItsEndOrByteOrderMark) {
  struct Case {
    const char* what;
    std::string file;
    std::string password;
  };
  const Case cases[] = {
      {"a line", "correct horse\n", "correct horse"},
      {"Windows line ends", "correct horse\r\n", "correct horse"},
      {"no line end", "correct horse", "correct horse"},
      {"a byte-order mark", "\xEF\xBB\xBF" "correct horse\r\n", "correct horse"},
      {"only the first line", "first\nsecond\n", "first"},
      {"an empty first line", "\nsecond\n", ""},
      {"an empty file", "", ""},
      {"beyond ASCII", "p\xC3\xA4ssw\xC3\xB6rter\n", "p\xC3\xA4ssw\xC3\xB6rter"},
      {"a mark inside is kept", "a\xEF\xBB\xBF" "b\n", "a\xEF\xBB\xBF" "b"},
      {"longer than the read buffer", std::string(2000, 'x') + "\nrest", std::string(2000, 'x')},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteFile(dir / "pw", c.file);
    EXPECT_EQ(ReadPasswordLine(dir / "pw"), c.password);
  }
}

TEST(PasswordInput, AFolderOrAMissingFileIsNoPasswordFile) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  struct Case {
    fs::path path;
    const char* reason;
  };
  const Case cases[] = {{dir / "folder", "it is a folder"}, {dir / "missing", "No such file or directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    try {
      ReadPasswordLine(c.path);
      ADD_FAILURE() << "read as a password";
    } catch (const PasswordFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.path.filename().string()), std::string::npos) << e.what();
    }
  }
}

// The password's bytes reach the file straight from the program's constant
// data, and the line read back is wiped: afterwards no page of the process
// may hold it, as a stream's buffer or a string's outgrown storage would.
TEST(PasswordInput, NoCopyOfThePasswordIsLeftInMemory_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the scan reads /proc/self/mem");
  if (!testing::kMemoryScanWorks) GTEST_SKIP() << "the memory scan does not run under a sanitizer";
  static const char kSecret[] = "Kq7-zebra-VOLCANO-quill-9x4-never-in-memory";
  constexpr std::size_t kLength = sizeof kSecret - 1;
  TempDir dir;
  const fs::path file = dir / "pw";
  {
    std::FILE* out = std::fopen(file.string().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::setvbuf(out, nullptr, _IONBF, 0);
    std::fwrite(kSecret, 1, kLength, out);
    std::fwrite("\n", 1, 1, out);
    std::fclose(out);
  }
  // A freed buffer's first bytes hold the allocator's own pointers: its
  // tail is what stays, so the tail is what is looked for.
  constexpr std::size_t kTail = 20;
  std::size_t i = kLength - kTail;
  const auto masked = testing::MaskedFrom(kTail, [&] { return kSecret[i++]; });
  {
    std::string password = ReadPasswordLine(file);
    ASSERT_EQ(password.size(), kLength);
    SecureFill(password.data(), password.size(), 0);
  }
  EXPECT_FALSE(testing::ProcessMemoryHolds(masked)) << "a copy of the password was left behind";
}

TEST(PasswordInput, Utf8IsCheckedByTheStandardsRules) {
  struct Case {
    const char* what;
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"ASCII", "correct horse", true},
      {"two, three and four bytes", "\xC3\xA4 \xE5\xAF\x86 \xF0\x9F\x94\x91", true},
      {"the last code point", "\xF4\x8F\xBF\xBF", true},
      {"a Windows-1252 byte", "p\xE4ssword", false},
      {"a lone continuation byte", "a\x80z", false},
      {"cut short", "\xE5\xAF", false},
      {"an overlong slash", "\xC0\xAF", false},
      {"an overlong three-byte form", "\xE0\x80\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"a byte never used", "\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.what;
}

}  // namespace
}  // namespace quillock
