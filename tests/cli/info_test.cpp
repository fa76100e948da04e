// quillock-cli info says what it found and what it could check without the
// password: exact figures, "not verified" where the password is needed, and
// exit status 1 for what a decryption would refuse.

#include <gtest/gtest.h>

#include "common/authenticated_format.h"
#include "common/temp_dir.h"
#include "cli_run.h"

namespace quillock {
namespace {
namespace fs = std::filesystem;
using testing::Cli;
using testing::Contains;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

// Writes the lowest byte first, as the header stores its numbers: 65537 becomes the bytes 1, 0, 1,
// 0. The caller must leave room for four bytes from at.
void SetLittle32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

class Info : public ::testing::Test {
 protected:
  // A container of size bytes written by the CLI itself.
  Bytes Container(const std::string& algorithm, std::size_t size) {
    // A folder of its own keeps these names apart from the files in dir. It can go at return
    // because the container is handed back as bytes.
    TempDir work;
    testing::WriteFile(work / "pw", std::string("correct horse battery staple\n"));
    testing::WriteFile(work / "f", testing::RandomBytes(size, 7));
    const auto run = Cli({"encrypt", "-q", "-a", algorithm, "--kdf", "interactive", "--password-file",
                          (work / "pw").string(), (work / "f").string()});
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning
    // Bytes does not allow.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return testing::ReadFile(work / "f.enc");
  }
  TempDir dir;
};

TEST_F(Info, SaysWhatItCheckedAndRefusesWhatAReaderRefuses) {
  QUILLOCK_NEEDS_AUTHENTICATED_FORMAT();
  // 100000 bytes need two chunks, 65536 and 34464, so the container has 96 + 100000 + 2 * 16 =
  // 100128 bytes.
  const Bytes sealed = Container("aead", 100000);
  // Memory in KiB sits at offset 7 and the passes at offset 11. Each helper edits a copy, so no
  // case sees another's damage.
  auto withMemory = [&](std::uint32_t kib, std::uint32_t passes) {
    Bytes bytes = sealed;
    SetLittle32(bytes, 7, kib);
    SetLittle32(bytes, 11, passes);
    return bytes;
  };
  auto changed = [&](std::size_t at) {
    Bytes bytes = sealed;
    // XOR with a nonzero value changes the byte whatever it was, so a reserved zero is sure to
    // become nonzero.
    bytes[at] ^= 0x5A;
    return bytes;
  };
  // The size must not exceed the container's. Cutting 1000 bytes leaves 99128, which still fits a
  // plaintext of 99000; cutting to 106 leaves 10 bytes after the header, too few for a 16-byte
  // tag.
  auto cut = [&](std::size_t size) { return Bytes(sealed.begin(), sealed.begin() + long(size)); };
  // 4096 MiB is the same 4 GiB that 4u << 20 KiB gives below. This option is joined to its value
  // by "=", while the passes option takes its value as a separate argument, so both forms are
  // tried.
  const std::string strongest = "--max-kdf-memory=4096";
  struct Case {
    const char* what;
    Bytes file;
    std::vector<std::string> options;
    const char* says;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"a plain file", Text("hello"), {}, "not an encrypted container", 0},
      {"text beginning with the marker", Text("##$ plain text"), {}, "it begins with \"##$\" as containers do", 0},
      {"a legacy container", Container("rc4", 4), {},
       "legacy encrypted container, algorithm \"RC4 (2048)\" (index 7), plaintext 4 bytes; nothing in it can be "
       "verified",
       0},
      {"legacy digits naming nothing", Text("##$99" + std::string(16, 'x')), {}, "its header names no algorithm", 0},
      {"an authenticated container", sealed, {},
       "Argon2id 64 MiB, 2 passes, 1 lane, chunks of 64 KiB, plaintext 100000 bytes if intact; not verified", 0},
      {"an odd memory size", withMemory(65537, 2), {}, "Argon2id 65537 KiB, 2 passes", 0},
      {"a changed header MAC", changed(70), {}, "plaintext 100000 bytes if intact; not verified", 0},
      {"cut where a plaintext could end", cut(sealed.size() - 1000), {}, "if intact; not verified", 0},
      {"cut inside a tag", cut(96 + 10), {}, "damaged: its size fits no plaintext", 1},
      {"a reserved byte set", changed(60), {}, "refused: reserved bytes not zero", 1},
      {"a header cut short", cut(40), {}, "refused: header cut short", 1},
      {"the format's ceiling", withMemory(4u << 20, 64), {},
       "refused: its key derivation asks for 4 GiB and 64 passes, more than the limit of 2 GiB and 8 passes", 1},
      {"the ceiling, allowed", withMemory(4u << 20, 64), {strongest, "--max-kdf-passes", "64"},
       "Argon2id 4 GiB, 64 passes", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteFile(dir / "f", c.file);
    std::vector<std::string> args{"info"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back((dir / "f").string());
    const auto run = Cli(args);
    // Refusals are expected on standard output with the other findings; standard error is printed
    // only to explain a failure.
    EXPECT_TRUE(Contains(run.out, c.says)) << run.out << run.err;
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
  }
}

TEST_F(Info, TheLimitOptionsTakeTheFormatsRange) {
  // A plain file gives exit status 0 by itself, so the 2 below can come only from the option.
  testing::WriteFile(dir / "f", std::string("hello"));
  // The values lie just outside the range, carry a unit or are negative. The ceilings themselves,
  // 4096 and 64, are accepted in the test above.
  for (std::vector<std::string> options : std::vector<std::vector<std::string>>{
           {"--max-kdf-memory", "7"}, {"--max-kdf-memory", "4097"}, {"--max-kdf-memory", "2G"},
           {"--max-kdf-passes", "0"}, {"--max-kdf-passes", "65"}, {"--max-kdf-passes", "-1"}}) {
    std::vector<std::string> args{"info"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back((dir / "f").string());
    const auto run = Cli(args);
    EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(options);
    EXPECT_TRUE(Contains(run.err, "takes a whole number")) << run.err;
  }
  // Encryption writes what the settings give; the limit is for reading.
  EXPECT_EQ(Cli({"encrypt", "--max-kdf-passes", "9", (dir / "f").string()}).exitCode, 2);
}

}  // namespace
}  // namespace quillock
