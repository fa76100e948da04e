// quillock-cli and age files (c2sp.org/age), with the real age and
// age-keygen as peers, both ways: to recipients and to a passphrase (age
// asks for that on a pseudo-terminal), binary and armored, streams through
// pipes, identity files (one under a passphrase), keygen and keygen -y.
#include <gtest/gtest.h>

#include "cli_run.h"
#include "common/system_only.h"
#include "common/temp_dir.h"
#include "jobs/age_container.h"
#ifndef _WIN32
#include <sys/stat.h>

#include "common/age_peer.h"
#endif

namespace quillock::testing {
namespace {
namespace fs = std::filesystem;

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body: in a
// helper it would leave only the helper and the test would run on. The caller supplies the closing
// semicolon.
#define QUILLOCK_NEEDS_AGE_FILES() \
  if (!::quillock::AgeInThisBuild()) GTEST_SKIP() << "Not in this build: age files (the age layer)"

// The bytes are taken over unchanged, line ends included, so comparisons with the result are
// exact.
std::string Text(const fs::path& path) {
  const auto bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

#ifndef _WIN32
// A key pair made by age-keygen: its identity file and its recipient.
struct PeerKey {
  // Holds the secret key. It is passed to -i, while recipient is the public half that files are
  // encrypted to.
  fs::path file;
  std::string recipient;
};

// Runs age-keygen twice: once to write the file, then with -y to derive the recipient from it. The
// output is cut at its first newline so that the recipient can be used as a command-line argument.
// The checks are EXPECT because ASSERT cannot be used in a function that returns a value; after a
// failure the caller carries on with whatever was read.
PeerKey PeerKeygen(const TempDir& dir, const std::string& name) {
  const fs::path file = dir / name;
  EXPECT_EQ(testing::Run({kAgeKeygen, "-o", file.string()}).exitCode, 0);
  const auto recipient = testing::Run({kAgeKeygen, "-y", file.string()});
  return {file, recipient.out.substr(0, recipient.out.find('\n'))};
}

// Has no newline of its own: tests add one where quillock-cli reads it as a line from a file or
// standard input.
constexpr char kPassphrase[] = "a passphrase for both sides";
#else
// The peers are Linux programs: on Windows each of their tests stops at its
// Linux-only line, before this is reached.
#define QUILLOCK_NEEDS_AGE() static_cast<void>(0)
#endif

TEST(AgeCli, KeygenWritesWhatAgeKeygenReads_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the age tools are Linux programs");
  QUILLOCK_NEEDS_AGE_FILES();
  QUILLOCK_NEEDS_AGE();
#ifndef _WIN32
  TempDir dir;
  const auto made = Cli({"keygen", "-o", (dir / "key.txt").string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  struct stat status {};
  ASSERT_EQ(::stat((dir / "key.txt").c_str(), &status), 0);
  // The mask drops the file-type bits and keeps the permissions. 0600 lets only the owner read and
  // write the secret key.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  const std::string text = Text(dir / "key.txt");
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(text.rfind("# created: ", 0), 0u) << text;
  const auto ours = Cli({"keygen", "-y", (dir / "key.txt").string()});
  const auto theirs = testing::Run({kAgeKeygen, "-y", (dir / "key.txt").string()});
  ASSERT_EQ(ours.exitCode, 0) << ours.err;
  EXPECT_EQ(ours.out, theirs.out);
  // ours.out ends in a newline, so the match runs to the end of the comment line and nothing may
  // follow the key there.
  EXPECT_TRUE(Contains(text, "# public key: " + ours.out));
  EXPECT_EQ(made.err, "Public key: " + ours.out);
  // age-keygen's file, and standard input, read here; a key file is never replaced.
  const PeerKey peer = PeerKeygen(dir, "peer.txt");
  EXPECT_EQ(Cli({"keygen", "-y", peer.file.string()}).out, peer.recipient + "\n");
  EXPECT_EQ(Cli({"keygen", "-y"}, Text(peer.file)).out, peer.recipient + "\n");
  // Same path as the first keygen. Replacing that file would lose a secret key for good, so the
  // text is compared as well as the exit status.
  const auto again = Cli({"keygen", "-o", (dir / "key.txt").string()});
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_EQ(Text(dir / "key.txt"), text);
  // Without -o the identity file goes to standard output.
  const auto printed = Cli({"keygen"});
  // The leading newline requires the key to start a line of its own, below at least one other
  // line.
  EXPECT_TRUE(Contains(printed.out, "\nAGE-SECRET-KEY-1")) << printed.out;
#endif
}

TEST(AgeCli, RecipientsBothWaysWithAge_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the age tools are Linux programs");
  QUILLOCK_NEEDS_AGE_FILES();
  QUILLOCK_NEEDS_AGE();
#ifndef _WIN32
  TempDir dir;
  const PeerKey first = PeerKeygen(dir, "first.txt"), second = PeerKeygen(dir, "second.txt");
  // The comment and the blank line must be skipped, leaving one recipient in the file.
  WriteFile(dir / "recipients.txt", "# the second of us\n\n" + second.recipient + "\n");
  // age seals its payload in chunks of 65536 bytes, so these 196619 bytes make three full chunks
  // and a last one of 11.
  const auto plain = RandomBytes(3 * 65536 + 11, 4);
  for (bool armor : {false, true}) {
    SCOPED_TRACE(armor ? "armored" : "binary");
    WriteFile(dir / "f", plain);
    // One recipient comes from the command line and one from the file, and each identity alone
    // must open the result. No -a is given: --recipient is enough to select the age format, and
    // the output lands beside the input as f.age.
    std::vector<std::string> encrypt{"encrypt", "-q", "--recipient", first.recipient, "-R",
                                     (dir / "recipients.txt").string(), (dir / "f").string()};
    if (armor) encrypt.push_back("--armor");
    const auto sealed = Cli(encrypt);
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
    for (const PeerKey* key : {&first, &second}) {
      const auto opened = RunAge({"-d", "-i", key->file.string(), "-o", (dir / "out").string(), (dir / "f.age").string()});
      ASSERT_EQ(opened.exitCode, 0) << opened.err;
      EXPECT_EQ(ReadFile(dir / "out"), plain);
      // Without this, the second identity's check could pass on the output of the first.
      fs::remove(dir / "out");
    }
    fs::remove(dir / "f.age");

    // age -> ours, under a name that is not X.age: recognised by its first line.
    std::vector<std::string> theirs{"-r", first.recipient, "-o", (dir / "from-age").string()};
    // age stops reading options at the first file name, so -a has to go in before the input. The
    // command line of quillock-cli above takes --armor after it.
    if (armor) theirs.push_back("-a");
    theirs.push_back((dir / "f").string());
    ASSERT_EQ(RunAge(theirs).exitCode, 0);
    // The file is encrypted to first only, and second is offered before it: an identity that does
    // not match must not end the search. As the name has no .age to strip, the output gets .dec
    // added.
    const auto opened = Cli({"decrypt", "-q", "-i", second.file.string(), "-i", first.file.string(),
                             (dir / "from-age").string()});
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(ReadFile(dir / "from-age.dec"), plain);
    fs::remove(dir / "from-age.dec");
    fs::remove(dir / "from-age");
  }
#endif
}

TEST(AgeCli, PassphraseBothWaysWithAge_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the age tools are Linux programs");
  QUILLOCK_NEEDS_AGE_FILES();
  QUILLOCK_NEEDS_AGE();
#ifndef _WIN32
  TempDir dir;
  // The newline ends the line and is no part of the passphrase; if it counted, age could not open
  // the file with the bare phrase.
  WriteFile(dir / "pw", std::string(kPassphrase) + "\n");
  // One byte more than a full chunk, so the last chunk holds a single byte.
  const auto plain = RandomBytes(65537, 6);
  WriteFile(dir / "f", plain);
  for (bool armor : {false, true}) {
    SCOPED_TRACE(armor ? "armored" : "binary");
    // Here -a names the algorithm, whereas in age's own arguments below it means armor.
    std::vector<std::string> encrypt{"encrypt", "-q", "-a", "age", "--password-file", (dir / "pw").string(),
                                     "-o", (dir / "ours.age").string(), (dir / "f").string()};
    if (armor) encrypt.push_back("--armor");
    const auto sealed = Cli(encrypt);
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
    ASSERT_EQ(RunAgeOnTerminal({"-d", "-o", (dir / "out").string(), (dir / "ours.age").string()}, kPassphrase), 0);
    EXPECT_EQ(ReadFile(dir / "out"), plain);

    std::vector<std::string> theirs{"-p", "-o", (dir / "theirs.age").string()};
    if (armor) theirs.push_back("-a");
    theirs.push_back((dir / "f").string());
    ASSERT_EQ(RunAgeOnTerminal(theirs, kPassphrase), 0);
    const auto opened = Cli({"decrypt", "-q", "--password-file", (dir / "pw").string(), (dir / "theirs.age").string()});
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(ReadFile(dir / "theirs"), plain);
    // Both rounds use the same names, so each must start without the other's results.
    for (const char* name : {"out", "ours.age", "theirs.age", "theirs"}) fs::remove(dir / name);
  }
#endif
}

// `tar c dir | quillock-cli encrypt --recipient ... - > dir.tar.age`, and
// back, each side piped through the other.
TEST(AgeCli, StreamsThroughPipes_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the age tools are Linux programs");
  QUILLOCK_NEEDS_AGE_FILES();
  QUILLOCK_NEEDS_AGE();
#ifndef _WIN32
  TempDir dir;
  const PeerKey key = PeerKeygen(dir, "key.txt");
  const auto bytes = RandomBytes(2 * 65536 + 3, 8);
  // Built from iterators, so zero bytes in the random data do not cut the string short.
  const std::string plain(bytes.begin(), bytes.end());
  for (bool armor : {false, true}) {
    SCOPED_TRACE(armor ? "armored" : "binary");
    std::vector<std::string> encrypt{"encrypt", "--recipient", key.recipient, "-"};
    if (armor) encrypt.push_back("--armor");
    const auto sealed = Cli(encrypt, plain);
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
    const auto opened = testing::Run({kAge, "-d", "-i", key.file.string()}, sealed.out);
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    // Compared inside EXPECT_TRUE so that a mismatch does not print 128 KiB of binary data.
    EXPECT_TRUE(opened.out == plain);

    std::vector<std::string> theirs{kAge, "-r", key.recipient};
    if (armor) theirs.push_back("-a");
    const auto fromAge = testing::Run(theirs, plain);
    const auto ours = Cli({"decrypt", "-i", key.file.string(), "-"}, fromAge.out);
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    EXPECT_TRUE(ours.out == plain);
  }
  // A damaged stream fails, and -o leaves no file behind.
  const auto sealed = Cli({"encrypt", "--recipient", key.recipient, "-"}, plain);
  // The last chunk seals 3 bytes plus a 16-byte tag, 19 in all. Cutting 20 removes it whole and
  // one byte of the chunk before, while the first chunk stays intact. Decryption therefore fails
  // only after a good beginning.
  std::string cut = sealed.out.substr(0, sealed.out.size() - 20);
  WriteFile(dir / "cut.age", cut);
  const auto refused = Cli({"decrypt", "-i", key.file.string(), "-o", (dir / "out").string(), (dir / "cut.age").string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(Contains(refused.err, "damaged")) << refused.err;
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_EQ(Cli({"decrypt", "-i", key.file.string(), "-"}, cut).exitCode, 1);
#endif
}

// An identity file kept as an age file under a passphrase, as age accepts
// it: the passphrase is asked for (here the first line of standard input).
TEST(AgeCli, AnIdentityFileUnderAPassphraseIsOpened_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the age tools are Linux programs");
  QUILLOCK_NEEDS_AGE_FILES();
  QUILLOCK_NEEDS_AGE();
#ifndef _WIN32
  TempDir dir;
  const PeerKey key = PeerKeygen(dir, "key.txt");
  ASSERT_EQ(RunAgeOnTerminal({"-p", "-a", "-o", (dir / "key.age").string(), key.file.string()}, kPassphrase), 0);
  WriteFile(dir / "f", std::string("for the key"));
  ASSERT_EQ(Cli({"encrypt", "-q", "--recipient", key.recipient, (dir / "f").string()}).exitCode, 0);
  // Decrypting f.age writes f again. Left in place, the original would break the check after the
  // wrong passphrase and could stand in for the decrypted text at the end.
  fs::remove(dir / "f");
  // A wrong passphrase for the identity file exits 2, unlike the damaged stream above, which exits
  // 1.
  const auto wrong = Cli({"decrypt", "-q", "-i", (dir / "key.age").string(), (dir / "f.age").string()}, "wrong\n");
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_FALSE(fs::exists(dir / "f"));
  const auto opened = Cli({"decrypt", "-q", "-i", (dir / "key.age").string(), (dir / "f.age").string()},
                          std::string(kPassphrase) + "\n");
  ASSERT_EQ(opened.exitCode, 0) << opened.err;
  EXPECT_EQ(Text(dir / "f"), "for the key");
  // keygen -y opens it the same way.
  EXPECT_EQ(Cli({"keygen", "-y", (dir / "key.age").string()}, std::string(kPassphrase) + "\n").out,
            key.recipient + "\n");
#endif
}

// No age program takes part, so this runs on Windows too and needs only the age layer in the
// build.
TEST(AgeCli, CommandLinesThatCannotRun) {
  QUILLOCK_NEEDS_AGE_FILES();
  TempDir dir;
  WriteFile(dir / "f", std::string("x"));
  WriteFile(dir / "g", std::string("y"));
  const std::string f = (dir / "f").string(), g = (dir / "g").string();
  struct Case {
    std::vector<std::string> args;
    // A fragment looked for in standard error; it ties each refusal to its own reason, since the
    // exit status is the same for all.
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"encrypt", "--armor", f}, "--armor applies to age files"},
      {{"encrypt", "-a", "age", "-o", "x", f, g}, "-o takes a single input"},
      {{"encrypt", "-a", "age", "-", f}, "must be the only input"},
      {{"encrypt", "--recipient", "age1x", "-s", "delete", "-o", "x", f}, "do not apply"},
      {{"encrypt", "-a", "rc4", "-o", "x", f}, "legacy formats are written in place"},
      {{"encrypt", "-a", "age", "-"}, "--password-file"},
      {{"decrypt", "-i", f, "--recipient", "x", f}, "does not apply"},
      {{"keygen", f}, "keygen takes no files"},
      {{"encrypt", "--recipient", "age1notakey", f}, "cannot be used"},
      {{"decrypt", "-i", f, f}, "line 1"},
  };
  for (const Case& c : cases) {
    const auto run = Cli(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.says;
    EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
  }
  // Checked once after all the cases: none of them may have changed the input or left an output
  // beside it.
  EXPECT_EQ(Text(dir / "f"), "x");
  EXPECT_FALSE(fs::exists(dir / "f.age"));
  // Nothing to work on is said before any password is asked (here standard
  // input holds none): exit 1, not a blank password's 2.
  for (const char* algorithm : {"aead", "age"}) {
    // Run for both formats, as each must look for its input before it turns to the password.
    const auto nothing = Cli({"encrypt", "-a", algorithm, (dir / "missing").string()});
    EXPECT_EQ(nothing.exitCode, 1) << nothing.err;
    EXPECT_TRUE(Contains(nothing.err, "no files to encrypt")) << nothing.err;
  }
}

}  // namespace
}  // namespace quillock::testing
