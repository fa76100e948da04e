// quillock-cli's streams in the authenticated format: standard input to
// standard output ("-") and an output of the user's naming (-o), which need
// no size up front and open the same as containers written in place; and
// what a stream refuses, with nothing left behind.
#include <gtest/gtest.h>

#include "aead/sealed_format.h"
#include "cli_run.h"
#include "common/temp_dir.h"

namespace quillock::testing {
namespace {
namespace fs = std::filesystem;

#define QUILLOCK_NEEDS_AEAD() \
  if (!::quillock::aead::InThisBuild()) GTEST_SKIP() << "Not in this build: the authenticated format"

class StreamCli : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "pw", std::string("correct horse battery\n"));
    WriteFile(dir / "wrong", std::string("incorrect horse\n"));
  }
  std::string Path(const char* name) const { return (dir / name).string(); }
  // The cheapest key strength: these tests are about the stream, not the key.
  RunResult Encrypt(std::vector<std::string> args, const std::string& input = "") const {
    args.insert(args.begin(), {"encrypt", "-q", "--kdf", "interactive", "--password-file", Path("pw")});
    return Cli(args, input);
  }
  RunResult Decrypt(std::vector<std::string> args, const std::string& input = "",
                    const char* passwordFile = "pw") const {
    args.insert(args.begin(), {"decrypt", "-q", "--password-file", Path(passwordFile)});
    return Cli(args, input);
  }
  TempDir dir;
};

std::string TextOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Through pipes at the chunk edges and across batches; what a pipe wrote
// opens in place, and what was written in place opens through a pipe.
TEST_F(StreamCli, PipesRoundTripAndMeetFilesInPlace) {
  QUILLOCK_NEEDS_AEAD();
  const std::size_t chunk = std::size_t(1) << aead::kDefaultChunkLog2;
  for (std::size_t size : {std::size_t(0), std::size_t(1), chunk - 1, chunk, chunk + 1, 9 * chunk + 7}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::string plain = TextOf(RandomBytes(size, std::uint32_t(size)));
    const auto sealed = Encrypt({"-"}, plain);
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
    EXPECT_EQ(sealed.out.size(), aead::kHeaderSize + aead::SealedSize(size, aead::kDefaultChunkLog2));
    const auto opened = Decrypt({"-"}, sealed.out);
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_TRUE(opened.out == plain);

    WriteFile(dir / "piped.enc", sealed.out);
    ASSERT_EQ(Decrypt({Path("piped.enc")}).exitCode, 0);
    EXPECT_TRUE(TextOf(ReadFile(dir / "piped.dec")) == plain);

    WriteFile(dir / "f", plain);
    ASSERT_EQ(Encrypt({"--overwrite", Path("f")}).exitCode, 0);
    const auto fromFile = Decrypt({"-"}, TextOf(ReadFile(dir / "f.enc")));
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_TRUE(fromFile.out == plain);
    fs::remove(dir / "piped.dec");
  }
}

// -o names the output of one file, both ways; a taken name is replaced only
// when asked.
TEST_F(StreamCli, OutputNamedWithO) {
  QUILLOCK_NEEDS_AEAD();
  const auto plain = RandomBytes(200000, 3);
  WriteFile(dir / "f", plain);
  ASSERT_EQ(Encrypt({"-o", Path("sealed"), Path("f")}).exitCode, 0);
  EXPECT_FALSE(fs::exists(dir / "f.enc"));
  ASSERT_EQ(Decrypt({"-o", Path("back"), Path("sealed")}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "back"), plain);

  WriteFile(dir / "taken", std::string("someone else's"));
  const auto refused = Decrypt({"-o", Path("taken"), Path("sealed")});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(Contains(refused.err, "exists")) << refused.err;
  EXPECT_EQ(TextOf(ReadFile(dir / "taken")), "someone else's");
  ASSERT_EQ(Decrypt({"--overwrite", "-o", Path("taken"), Path("sealed")}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "taken"), plain);
}

// Each refusal names its reason, exits 1, writes nothing to standard output
// and leaves no file where -o pointed.
TEST_F(StreamCli, RefusedStreamsLeaveNothing) {
  QUILLOCK_NEEDS_AEAD();
  const std::size_t chunk = std::size_t(1) << aead::kDefaultChunkLog2;
  const std::string plain = TextOf(RandomBytes(3 * chunk + 5, 9));
  const std::string sealed = Encrypt({"-"}, plain).out;
  ASSERT_FALSE(sealed.empty());
  std::string changed = sealed;
  changed[aead::kHeaderSize + chunk + 40] ^= 0x01;
  WriteFile(dir / "plain.txt", std::string("just text\n"));
  ASSERT_EQ(Cli({"encrypt", "-q", "-a", "blowfish", "--password-file", Path("pw"), Path("plain.txt")}).exitCode, 0);
  const std::string legacy = TextOf(ReadFile(dir / "plain.txt.enc"));
  struct Case {
    const char* what;
    std::string input;
    const char* passwordFile;
    std::vector<std::string> extra;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"cut after whole chunks", sealed.substr(0, aead::kHeaderSize + 2 * (chunk + aead::kTagSize)), "pw", {},
       "damaged"},
      {"cut inside the last chunk", sealed.substr(0, sealed.size() - 3), "pw", {}, "damaged"},
      {"a chunk changed", changed, "pw", {}, "damaged"},
      {"more after the last chunk", sealed + sealed.substr(aead::kHeaderSize, 40), "pw", {}, "damaged"},
      {"a header cut short", sealed.substr(0, 50), "pw", {}, "header cut short"},
      {"the wrong password", sealed, "wrong", {}, "the password does not open it"},
      {"more key derivation than allowed", sealed, "pw", {"--max-kdf-memory", "32"}, "more than the limit"},
      {"a legacy container", legacy, "pw", {}, "legacy format"},
      {"no container at all", "just text\n", "pw", {}, "neither an age file nor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> piped = c.extra;
    piped.push_back("-");
    const auto fromPipe = Decrypt(piped, c.input, c.passwordFile);
    EXPECT_EQ(fromPipe.exitCode, 1);
    EXPECT_TRUE(Contains(fromPipe.err, c.says)) << fromPipe.err;

    WriteFile(dir / "in", c.input);
    std::vector<std::string> named = c.extra;
    named.insert(named.end(), {"-o", Path("out"), Path("in")});
    const auto toFile = Decrypt(named, "", c.passwordFile);
    EXPECT_EQ(toFile.exitCode, 1);
    EXPECT_TRUE(Contains(toFile.err, c.says)) << toFile.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
  // Only verified chunks reach standard output: none of a damaged first batch.
  EXPECT_TRUE(Decrypt({"-"}, changed).out.empty());
}

}  // namespace
}  // namespace quillock::testing
