/*
 * Runs the built quillock-cli as a child process and judges it by its exit status, its printed
 * text and the bytes left on disk. The fixture gives each test its own folder with a ready
 * password file, so no test depends on another's files. A typical test writes plain files, runs
 * one command through Cli, checks what took the source's place, and may feed that to a second
 * command. The expected statuses are 0 for a finished job, 1 when a file was skipped or not
 * decrypted, and 2 when the command line or password stops the run.
 */
#include <gtest/gtest.h>

#include "common/authenticated_format.h"
#include "common/temp_dir.h"
#include "aead/sealed_format.h"
#include "jobs/algorithms.h"
#include "cli_run.h"

namespace quillock {
namespace {
namespace fs = std::filesystem;
using testing::Cli;
using testing::Contains;
using testing::TempDir;

class CliTest : public ::testing::Test {
 protected:
  // The newline ends the line and is not part of the password; the tests that pass a password on
  // standard input end it the same way.
  void SetUp() override { testing::WriteFile(dir / "pw", std::string("correct horse\n")); }
  std::string PasswordFile() const { return (dir / "pw").string(); }
  TempDir dir;
};

// The container's size for a plaintext: the legacy header and digest, or
// the authenticated header and a tag per 64 KiB chunk.
std::uint64_t ContainerSize(const AlgorithmEntry& entry, std::uint64_t size) {
  // A null cipherClass marks the authenticated format. A legacy container adds 21 bytes whatever
  // the size, so 20000 bytes become 20021.
  return entry.cipherClass ? size + 21 : aead::kHeaderSize + aead::SealedSize(size, 16);
}

// Every algorithm, at the sizes around its block and the chunk.
TEST_F(CliTest, EveryAlgorithmRoundTripsEverySize) {
  for (const auto& entry : AlgorithmTable()) {
    // A build without the authenticated format checks the legacy ones alone.
    if (!entry.cipherClass && !aead::InThisBuild()) continue;
    // BlockSize is in bits, so a 64-bit block gives 8 and the sizes 7, 8 and 9 below. The fallback
    // of 16 also keeps block - 1 from wrapping around where a cipher has no block size.
    const std::size_t block =
        entry.cipherClass && entry.cipherClass->BlockSize > 0 ? entry.cipherClass->BlockSize / 8 : 16;
    for (std::size_t size : {std::size_t(0), std::size_t(1), block - 1, block, block + 1, std::size_t(8191),
                             std::size_t(8192), std::size_t(8193), std::size_t(20000)}) {
      SCOPED_TRACE(std::string(entry.caption) + " size " + std::to_string(size));
      // The seed comes from the size and the index, not from a clock, so a failing case gets the
      // same seed on the next run.
      const auto plain = testing::RandomBytes(size, std::uint32_t(size * 31 + entry.index));
      const fs::path file = dir / ("f" + std::to_string(entry.index) + "_" + std::to_string(size));
      testing::WriteFile(file, plain);
      // With "delete" the container takes the source's own name, so the checks below read the same
      // path. The assertions stop the test here because decrypting makes sense only on a good
      // container.
      auto enc = Cli({"encrypt", "-q", "-a", std::to_string(entry.index), "--kdf", "interactive", "-s",
                      "delete", "--password-file", PasswordFile(), file.string()});
      ASSERT_EQ(enc.exitCode, 0) << enc.err;
      ASSERT_EQ(fs::file_size(file), ContainerSize(entry, size));
      const auto container = testing::ReadFile(file);
      // Bytes 0 to 2 hold the marker and bytes 3 and 4 the two digits that name the algorithm.
      EXPECT_EQ(std::string(container.begin() + 3, container.begin() + 5), entry.digits);
      // No algorithm is passed: decryption has to find it from the container's digits.
      auto dec = Cli({"decrypt", "-q", "-s", "delete", "--password-file", PasswordFile(), file.string()});
      ASSERT_EQ(dec.exitCode, 0) << dec.err;
      EXPECT_EQ(testing::ReadFile(file), plain);
    }
  }
}

// The two spellings show that algorithm names are accepted in lower and upper case. "leave" puts
// the result beside the source as .enc or .dec, while "delete" and "shred" put it under the
// source's name.
TEST_F(CliTest, EverySourceActionWithRC4AndBlowfish) {
  const auto plain = testing::RandomBytes(20000, 5);
  for (std::string algorithm : {"rc4", "BLOWFISH"}) {
    for (std::string action : {"leave", "delete", "shred"}) {
      SCOPED_TRACE(algorithm + " " + action);
      // Each combination needs a fresh folder: a data.bin.enc left by "leave" would fail the check
      // that "delete" and "shred" leave none.
      TempDir work;
      testing::WriteFile(work / "data.bin", plain);
      auto enc = Cli({"encrypt", "-a", algorithm, "-s", action, "--password-file", PasswordFile(),
                      (work / "data.bin").string()});
      ASSERT_EQ(enc.exitCode, 0) << enc.err;
      const fs::path container = action == "leave" ? work / "data.bin.enc" : work / "data.bin";
      EXPECT_EQ(fs::file_size(container), 20021u);
      EXPECT_EQ(fs::exists(work / "data.bin.enc"), action == "leave");
      // The password on standard input, as a script would pass it.
      auto dec = Cli({"decrypt", "-s", action, container.string()}, "correct horse\n");
      ASSERT_EQ(dec.exitCode, 0) << dec.err;
      const fs::path output = action == "leave" ? work / "data.bin.dec" : container;
      EXPECT_EQ(testing::ReadFile(output), plain);
    }
  }
}

TEST_F(CliTest, InfoAlgorithmsSelftestAndVersion) {
  testing::WriteFile(dir / "plain", std::string("hello"));
  testing::WriteFile(dir / "c", testing::RandomBytes(1234));
  // The algorithm is given by its index here, and info must report that same index back.
  ASSERT_EQ(Cli({"encrypt", "-a", "7", "-s", "delete", "--password-file", PasswordFile(), (dir / "c").string()})
                .exitCode, 0);
  // One call takes both files, and a file that is no container does not spoil the exit status. The
  // 1234 is the container's size less the legacy 21 bytes.
  auto info = Cli({"info", (dir / "plain").string(), (dir / "c").string()});
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_TRUE(Contains(info.out, "plain: not an encrypted container")) << info.out;
  EXPECT_TRUE(Contains(info.out, "\"RC4 (2048)\" (index 7), plaintext 1234 bytes")) << info.out;

  auto algorithms = Cli({"algorithms"});
  EXPECT_EQ(algorithms.exitCode, 0);
  EXPECT_TRUE(Contains(algorithms.out, "Blowfish (448)"));
  EXPECT_TRUE(Contains(algorithms.out, "Triple Des (192)"));

  auto selftest = Cli({"selftest"});
  EXPECT_EQ(selftest.exitCode, 0) << selftest.out;
  EXPECT_TRUE(Contains(selftest.out, "MD5        passed"));

  // The whole output is compared, so a new version number has to be changed here too.
  EXPECT_EQ(Cli({"--version"}).out, "quillock-cli 2.1.0.104\n");
  EXPECT_TRUE(Contains(Cli({"--help"}).out, "quillock-cli encrypt"));
}

TEST_F(CliTest, SkippedFilesGiveExitOneAndTheLogLines) {
  testing::WriteFile(dir / "held", std::string("busy"));
  // The holder must stay in scope while the command runs, since it is what makes the file count as
  // in use.
  testing::FileHolder holder(dir / "held", false);
  fs::create_directory(dir / "folder");
  // Three arguments, each skipped for a different reason. All three must be reported, which shows
  // that one skipped file does not end the run.
  auto run = Cli({"encrypt", "--password-file", PasswordFile(), (dir / "held").string(),
                  (dir / "missing").string(), (dir / "folder").string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.err, "  1 file(s) skiped because file(s) in use.")) << run.err;
  EXPECT_TRUE(Contains(run.err, "missing: no such file")) << run.err;
  EXPECT_TRUE(Contains(run.err, "folder: is a folder")) << run.err;
  EXPECT_EQ(testing::ReadFile(dir / "held").size(), 4u);
  EXPECT_FALSE(fs::exists(dir / "held.enc"));
}

TEST_F(CliTest, WrongPasswordTruncatedAndBadDigitsLoseNothing) {
  testing::WriteFile(dir / "a", testing::RandomBytes(3000));
  ASSERT_EQ(Cli({"encrypt", "-a", "blowfish", "-s", "delete", "--password-file", PasswordFile(),
                 (dir / "a").string()})
                .exitCode,
            0);
  // These bytes are both the reference for "nothing was lost" and the source of the damaged copies
  // below.
  const auto container = testing::ReadFile(dir / "a");

  // "delete" is the setting with most to lose, because a success would replace the container.
  // After a failure it must still be there byte for byte.
  auto wrong = Cli({"decrypt", "-s", "delete", (dir / "a").string()}, "not it\n");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_TRUE(Contains(wrong.err, "  1 file(s) skiped because bad password."));
  EXPECT_EQ(testing::ReadFile(dir / "a"), container);

  // Ten bytes are fewer than the 21 that even an empty plaintext needs.
  testing::WriteFile(dir / "cut", std::vector<std::uint8_t>(container.begin(), container.begin() + 10));
  auto cut = Cli({"decrypt", "-s", "delete", "--password-file", PasswordFile(), (dir / "cut").string()});
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_EQ(testing::ReadFile(dir / "cut").size(), 10u);

  auto bad = container;
  // Only the two digits change. The marker before them stays, so the file still begins as a
  // container does.
  bad[3] = '4';
  bad[4] = '2';
  testing::WriteFile(dir / "bad", bad);
  auto digits = Cli({"decrypt", "-s", "delete", "--password-file", PasswordFile(), (dir / "bad").string()});
  EXPECT_EQ(digits.exitCode, 1);
  EXPECT_TRUE(Contains(digits.err, (dir / "bad").string() + ": not decrypted")) << digits.err;
  EXPECT_EQ(testing::ReadFile(dir / "bad"), bad);
  EXPECT_FALSE(fs::exists(dir / "bad.dec"));
}

TEST_F(CliTest, PasswordsAreCheckedBeforeAnythingIsWritten) {
  testing::WriteFile(dir / "a", std::string("data"));
  // A lone newline is an empty password once the line end is taken off.
  testing::WriteFile(dir / "empty-pw", std::string("\n"));
  auto blank = Cli({"encrypt", "--password-file", (dir / "empty-pw").string(), (dir / "a").string()});
  EXPECT_EQ(blank.exitCode, 2);
  EXPECT_TRUE(Contains(blank.err, "The Password can't be blank!"));
  auto noFile = Cli({"encrypt", "--password-file", (dir / "nope").string(), (dir / "a").string()});
  EXPECT_EQ(noFile.exitCode, 2);
  // Checked after both runs, so it covers the blank password and the missing password file alike.
  EXPECT_FALSE(fs::exists(dir / "a.enc"));
}

TEST_F(CliTest, UsageErrorsExitTwo) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {}, {"frobnicate"}, {"encrypt"}, {"encrypt", "-a", "rot13", "x"}, {"decrypt", "-a", "rc4", "x"},
           {"encrypt", "-s", "burn", "x"}, {"algorithms", "x"}, {"encrypt", "--password", "x", "y"}}) {
    // The cases cover a missing or unknown command, missing files, bad option values, and options
    // or arguments the command does not take. For instance, decrypt refuses -a, and a password is
    // not accepted as an argument.
    auto run = Cli(args);
    EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args);
    EXPECT_TRUE(Contains(run.err, "quillock-cli: ")) << run.err;
  }
}

TEST_F(CliTest, RecursiveEncryptionReachesHiddenFilesInSubfolders) {
  QUILLOCK_NEEDS_AUTHENTICATED_FORMAT();  // the default format
  fs::create_directories(dir / "tree/sub");
  testing::WriteFile(dir / "tree/a", std::string("a"));
  testing::WriteFile(dir / "tree/sub/.hidden-b", std::string("b"));
  // An empty folder gives the walk nothing to encrypt and must not turn the exit status into 1.
  fs::create_directory(dir / "tree/empty");
  auto run = Cli({"encrypt", "-r", "-s", "delete", "--kdf", "interactive", "--password-file", PasswordFile(),
                  (dir / "tree").string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The authenticated format by default: its header and one sealed chunk.
  EXPECT_EQ(fs::file_size(dir / "tree/a"), 96u + 1 + 16);
  // 113 bytes under the original name show that the file was replaced in place, although its name
  // starts with a dot.
  EXPECT_EQ(fs::file_size(dir / "tree/sub/.hidden-b"), 96u + 1 + 16);
}

TEST_F(CliTest, ShredAsksUnlessToldAndRemovesEmptiedFolders) {
  fs::create_directories(dir / "tree/sub");
  testing::WriteFile(dir / "tree/a", std::string("a"));
  testing::WriteFile(dir / "tree/sub/b", std::string("b"));
  testing::WriteFile(dir / "one", std::string("1"));
  // Standard input is empty here, so without -y nobody confirms, and the file must survive.
  auto refused = Cli({"shred", (dir / "one").string()});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_TRUE(fs::exists(dir / "one"));
  // A plain file and a folder go in one call; -r applies to the folder and does not get in the
  // file's way.
  auto shred = Cli({"shred", "-y", "-r", (dir / "one").string(), (dir / "tree").string()});
  EXPECT_EQ(shred.exitCode, 0) << shred.err;
  EXPECT_FALSE(fs::exists(dir / "one"));
  // The tree is gone only if the emptied sub was removed before its parent.
  EXPECT_FALSE(fs::exists(dir / "tree"));
}

TEST_F(CliTest, ShredKeepsAFolderWithALockedFile) {
  fs::create_directories(dir / "tree");
  testing::WriteFile(dir / "tree/free", std::string("a"));
  testing::WriteFile(dir / "tree/locked", std::string("b"));
  testing::FileHolder holder(dir / "tree/locked", true);
  auto shred = Cli({"shred", "-y", "-r", (dir / "tree").string()});
  EXPECT_EQ(shred.exitCode, 1);
  EXPECT_TRUE(Contains(shred.err, "Some files can not be shredded because they are in use.!"));
  // The file that is free is still shredded: a locked neighbour changes the exit status but does
  // not stop the work. The locked file, and so its folder, remains.
  EXPECT_FALSE(fs::exists(dir / "tree/free"));
  EXPECT_TRUE(fs::exists(dir / "tree/locked"));
}

}  // namespace
}  // namespace quillock
