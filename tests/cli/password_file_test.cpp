// The password as quillock-cli takes it from a file or standard input: the
// file must be one it can read, a byte-order mark is no part of it, the
// authenticated format needs UTF-8, and a weak one is named, not refused.

#include <gtest/gtest.h>

#include "common/authenticated_format.h"
#include "common/temp_dir.h"
#include "jobs/password_strength.h"
#include "cli_run.h"

namespace quillock {
namespace {
namespace fs = std::filesystem;
using testing::Cli;
using testing::Contains;
using testing::TempDir;

constexpr char kStrong[] = "correct horse battery staple";

class PasswordFile : public ::testing::Test {
 protected:
  void SetUp() override { testing::WriteFile(dir / "pw", std::string(kStrong) + "\n"); }
  // A container of "data" under the strong password, as the file "c".
  void MakeContainer(const std::string& algorithm) {
    testing::WriteFile(dir / "c", std::string("data"));
    const auto run = Cli({"encrypt", "-q", "-a", algorithm, "--kdf", "interactive", "-s", "delete",
                          "--password-file", (dir / "pw").string(), (dir / "c").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  TempDir dir;
};

// A folder or a missing file is no password: the command stops before it
// touches a file (it used to read a folder as an empty password).
TEST_F(PasswordFile, OneThatCannotBeReadIsAUsageError) {
  MakeContainer("rc4");
  fs::create_directory(dir / "folder");
  struct Case {
    const char* command;
    fs::path file;
    const char* reason;
  };
  const Case cases[] = {
      {"decrypt", dir / "folder", "it is a folder"},
      {"encrypt", dir / "folder", "it is a folder"},
      {"decrypt", dir / "missing", "cannot read the password file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.file.filename().string());
    const auto before = testing::ReadFile(dir / "c");
    const auto run = Cli({c.command, "-q", "-s", "delete", "--password-file", c.file.string(), (dir / "c").string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.err, c.reason)) << run.err;
    EXPECT_EQ(testing::ReadFile(dir / "c"), before);
  }
}

// A file saved by a Windows editor starts with a byte-order mark and ends
// its line with CR LF: the password is the same as typed.
TEST_F(PasswordFile, AByteOrderMarkIsNoPartOfThePassword) {
  for (const char* algorithm : {"aead", "blowfish"}) {
    SCOPED_TRACE(algorithm);
    if (std::string(algorithm) == "aead" && !aead::InThisBuild()) continue;
    MakeContainer(algorithm);
    testing::WriteFile(dir / "pw-bom", std::string("\xEF\xBB\xBF") + kStrong + "\r\n");
    const auto fromFile = Cli({"decrypt", "-q", "--password-file", (dir / "pw-bom").string(), (dir / "c").string()});
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(testing::ReadFile(dir / "c.dec"), (std::vector<std::uint8_t>{'d', 'a', 't', 'a'}));
    fs::remove(dir / "c.dec");
    const auto fromInput = Cli({"decrypt", "-q", (dir / "c").string()}, std::string("\xEF\xBB\xBF") + kStrong + "\n");
    EXPECT_EQ(fromInput.exitCode, 0) << fromInput.err;
    fs::remove(dir / "c.dec");
  }
}

// The authenticated format's key comes from the password's UTF-8 bytes: a
// password in another encoding is refused there, before anything is
// written. The legacy formats take 8-bit text as they always have.
TEST_F(PasswordFile, ThePasswordMustBeUtf8ForTheAuthenticatedFormat) {
  QUILLOCK_NEEDS_AUTHENTICATED_FORMAT();
  testing::WriteFile(dir / "pw-1252", std::string("p\xE4sswort-und-mehr-als-genug\n"));
  testing::WriteFile(dir / "f", std::string("data"));
  const auto sealed = Cli({"encrypt", "-q", "--password-file", (dir / "pw-1252").string(), (dir / "f").string()});
  EXPECT_EQ(sealed.exitCode, 2);
  EXPECT_TRUE(Contains(sealed.err, "not valid UTF-8")) << sealed.err;
  EXPECT_FALSE(fs::exists(dir / "f.enc"));
  const auto legacy =
      Cli({"encrypt", "-q", "-a", "rc4", "--password-file", (dir / "pw-1252").string(), (dir / "f").string()});
  EXPECT_EQ(legacy.exitCode, 0) << legacy.err;
  EXPECT_TRUE(fs::exists(dir / "f.enc"));
}

TEST_F(PasswordFile, AWeakPasswordIsNamedAndTheFilesAreEncryptedAllTheSame) {
  if (!PasswordMeterInThisBuild()) GTEST_SKIP() << "Not in this build: the password meter (zxcvbn)";
  struct Case {
    std::string password;
    bool warned;
  };
  const Case cases[] = {{"abc", true}, {"password1", true}, {"qwertyuiop", true}, {kStrong, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    TempDir work;
    testing::WriteFile(work / "pw", c.password + "\n");
    testing::WriteFile(work / "f", std::string("data"));
    const auto run = Cli({"encrypt", "-q", "-a", "rc4", "--password-file", (work / "pw").string(), (work / "f").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(work / "f.enc"));
    EXPECT_EQ(Contains(run.err, "warning: the password is"), c.warned) << run.err;
    // Decrypting says nothing of the password's strength: that is settled.
    const auto back = Cli({"decrypt", "-q", "--password-file", (work / "pw").string(), (work / "f.enc").string()});
    EXPECT_FALSE(Contains(back.err, "warning")) << back.err;
  }
}

}  // namespace
}  // namespace quillock
