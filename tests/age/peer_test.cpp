// The real age and age-keygen, as separate processes, both ways: files this
// layer writes open with age, and files age writes open here; to
// recipients and to a passphrase (age asks for that on a terminal only, so
// it runs on a pseudo-terminal here), binary and armored; and each side's
// key files read by the other.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "age_test_support.h"
#include "common/system_only.h"
#include "common/temp_dir.h"
#ifndef _WIN32
#include "common/age_peer.h"
#include "common/process.h"
#endif

namespace quillock::age::testing {
namespace {

namespace fs = std::filesystem;
using quillock::testing::ReadFile;
using quillock::testing::TempDir;
using quillock::testing::WriteFile;

// Sizes in these tests are counted from the chunk edge, where the last-chunk rules take effect.
constexpr std::size_t C = kChunkSize;
// No bytes, one byte, exactly one full chunk, one byte into a second chunk, and three full chunks
// with a fourth of 100 bytes.
const std::size_t kSizes[] = {0, 1, C, C + 1, 3 * C + 100};

#ifndef _WIN32
using quillock::testing::kAge;
using quillock::testing::PeerInstalled;
using quillock::testing::RunAge;
using quillock::testing::RunAgeOnTerminal;

// A key pair made by age-keygen, in its identity file.
struct PeerKey {
  // Kept beside the recipient because age takes an identity as a file for -i, and IdentitiesIn
  // parses the same file for this layer.
  fs::path file;
  std::string recipient;
};

// Runs age-keygen twice: -o writes a new identity file, then -y reads that file back and prints
// its recipient. A failed first run throws, which ends the calling test. Two keys in one directory
// need different names.
PeerKey PeerKeygen(const TempDir& dir, const std::string& name) {
  const fs::path file = dir / name;
  const auto made = quillock::testing::Run({quillock::testing::kAgeKeygen, "-o", file.string()});
  if (made.exitCode != 0) throw std::runtime_error("age-keygen failed: " + made.err);
  const auto recipient = quillock::testing::Run({quillock::testing::kAgeKeygen, "-y", file.string()});
  // The printed line ends in a line feed, which is cut off because the recipient goes into
  // arguments and comparisons as it stands.
  return {file, recipient.out.substr(0, recipient.out.find('\n'))};
}

// Passes on the whole text, including the comment lines age-keygen writes ahead of the key, so the
// parser has to skip them.
std::vector<X25519Identity> IdentitiesIn(const fs::path& file) { return ParseIdentityFile(Text(ReadFile(file))); }

const char* NameOf(Encoding encoding) { return encoding == Encoding::Armored ? "armored" : "binary"; }
#else
// The tests call this macro outside their #ifndef _WIN32 blocks, so Windows, where age_peer.h is
// not included, needs a definition too. It expands to a statement that does nothing.
#define QUILLOCK_NEEDS_AGE() static_cast<void>(0)
#endif

TEST(AgePeer, KeygensIdentityFileReadsHere_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the age tools are Linux programs");
  QUILLOCK_NEEDS_AGE();
#ifndef _WIN32
  TempDir dir;
  const PeerKey key = PeerKeygen(dir, "key.txt");
  const std::vector<X25519Identity> identities = IdentitiesIn(key.file);
  // Fatal on a mismatch, because the next line indexes the first identity.
  ASSERT_EQ(identities.size(), 1u);
  // The recipient is derived from the secret key, so equal recipients show that both sides decoded
  // the same secret.
  EXPECT_EQ(identities[0].Recipient().Encode(), key.recipient);
#endif
}

TEST(AgePeer, OurIdentityFileReadsWithKeygen_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the age tools are Linux programs");
  QUILLOCK_NEEDS_AGE();
#ifndef _WIN32
  TempDir dir;
  const X25519Identity identity = X25519Identity::Generate();
  WriteFile(dir / "ours.txt", IdentityFileText(identity, std::chrono::system_clock::now()));
  const auto recipient = quillock::testing::Run({quillock::testing::kAgeKeygen, "-y", (dir / "ours.txt").string()});
  ASSERT_EQ(recipient.exitCode, 0) << recipient.err;
  // Compares the whole output, line feed included, so an extra line would fail the test as well.
  EXPECT_EQ(recipient.out, identity.Recipient().Encode() + "\n");
#endif
}

TEST(AgePeer, OurFilesToRecipientsOpenWithAge_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the age tools are Linux programs");
  QUILLOCK_NEEDS_AGE();
#ifndef _WIN32
  TempDir dir;
  const PeerKey first = PeerKeygen(dir, "first.txt"), second = PeerKeygen(dir, "second.txt");
  // Both recipients come in as age-keygen's text, so its encoding is parsed here before anything
  // is sealed.
  const Recipients recipients =
      Recipients::Keys({X25519Recipient::Parse(first.recipient), X25519Recipient::Parse(second.recipient)});
  for (const Encoding encoding : {Encoding::Binary, Encoding::Armored})
    for (const std::size_t size : kSizes) {
      const Bytes plain = PatternBytes(size);
      WriteFile(dir / "file.age", SealBytes(plain, recipients, encoding));
      // Each key is tried alone on the same file. A single run with both keys would pass even if
      // one of the two stanzas were wrong.
      for (const PeerKey* key : {&first, &second}) {
        // An output left by the round before could otherwise pass for this one's. Removing a file
        // that is not there is no error, so the first round needs no special case.
        fs::remove(dir / "out");
        const auto opened = RunAge({"-d", "-i", key->file.string(), "-o", (dir / "out").string(),
                                    (dir / "file.age").string()});
        ASSERT_EQ(opened.exitCode, 0) << NameOf(encoding) << " " << size << ": " << opened.err;
        EXPECT_EQ(ReadFile(dir / "out"), plain) << NameOf(encoding) << " " << size;
      }
    }
#endif
}

TEST(AgePeer, AgesFilesToRecipientsOpenHere_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the age tools are Linux programs");
  QUILLOCK_NEEDS_AGE();
#ifndef _WIN32
  TempDir dir;
  const PeerKey first = PeerKeygen(dir, "first.txt"), second = PeerKeygen(dir, "second.txt");
  for (const bool armor : {false, true})
    for (const std::size_t size : kSizes) {
      const Bytes plain = PatternBytes(size);
      WriteFile(dir / "plain", plain);
      // Makes sure that the file read below comes from this run of age and not from the size
      // before it.
      fs::remove(dir / "file.age");
      std::vector<std::string> arguments{"-r", first.recipient, "-r", second.recipient};
      if (armor) arguments.push_back("-a");
      // The input path is a positional argument and so comes after all the options, including an
      // optional -a.
      arguments.insert(arguments.end(), {"-o", (dir / "file.age").string(), (dir / "plain").string()});
      const auto sealed = RunAge(arguments);
      ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
      const Bytes file = ReadFile(dir / "file.age");
      for (const PeerKey* key : {&first, &second}) {
        // OpenBytes is not told the encoding, so armored files also show that armor is recognised
        // from the file itself.
        const Opened opened = OpenBytes(file, WithIdentities(IdentitiesIn(key->file)));
        ASSERT_TRUE(opened.ok()) << (armor ? "armored " : "binary ") << size << ": " << opened.reason;
        EXPECT_EQ(opened.plain, plain) << size;
      }
    }
#endif
}

TEST(AgePeer, AgeReadsOurRecipientsFile_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the age tools are Linux programs");
  QUILLOCK_NEEDS_AGE();
#ifndef _WIN32
  TempDir dir;
  const X25519Identity ours = X25519Identity::Generate();
  const PeerKey theirs = PeerKeygen(dir, "theirs.txt");
  // Mixes comments, a blank line and recipients encoded by either side, so age has to accept this
  // layer's encoding next to its own.
  const std::string recipientsFile =
      "# the team\n" + ours.Recipient().Encode() + "\n\n# and a colleague\n" + theirs.recipient + "\n";
  // Two entries from five lines: comments and the blank line yield no recipient.
  ASSERT_EQ(ParseRecipientsFile(recipientsFile).size(), 2u);
  WriteFile(dir / "recipients.txt", recipientsFile);
  const Bytes plain = PatternBytes(C + 7);
  WriteFile(dir / "plain", plain);
  const auto sealed = RunAge({"-R", (dir / "recipients.txt").string(), "-o", (dir / "file.age").string(),
                              (dir / "plain").string()});
  ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
  // Opened with our key alone, which works only if age read our line of the file and wrote a
  // stanza for it.
  const Opened opened = OpenBytes(ReadFile(dir / "file.age"), WithIdentities({ours}));
  ASSERT_TRUE(opened.ok()) << opened.reason;
  EXPECT_EQ(opened.plain, plain);
#endif
}

TEST(AgePeer, PassphraseFilesBothWays_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the age tools are Linux programs");
  QUILLOCK_NEEDS_AGE();
#ifndef _WIN32
  TempDir dir;
  const Bytes plain = PatternBytes(2 * C + 9);
  WriteFile(dir / "plain", plain);
  // Written here at the default work factor, as age writes it.
  const Recipients passphrase = Recipients::Passphrase(kPassphrase);
  for (const Encoding encoding : {Encoding::Binary, Encoding::Armored}) {
    WriteFile(dir / "ours.age", SealBytes(plain, passphrase, encoding));
    fs::remove(dir / "out");
    // Only -d is given: age sees from the stanza that the file needs a passphrase and asks for it
    // on the terminal.
    ASSERT_EQ(RunAgeOnTerminal({"-d", "-o", (dir / "out").string(), (dir / "ours.age").string()}, kPassphrase), 0)
        << NameOf(encoding);
    EXPECT_EQ(ReadFile(dir / "out"), plain) << NameOf(encoding);

    fs::remove(dir / "theirs.age");
    std::vector<std::string> arguments{"-p", "-o", (dir / "theirs.age").string()};
    if (encoding == Encoding::Armored) arguments.push_back("-a");
    arguments.push_back((dir / "plain").string());
    ASSERT_EQ(RunAgeOnTerminal(arguments, kPassphrase), 0) << NameOf(encoding);
    const Opened opened = OpenBytes(ReadFile(dir / "theirs.age"), WithPassphrase());
    ASSERT_TRUE(opened.ok()) << NameOf(encoding) << ": " << opened.reason;
    EXPECT_EQ(opened.plain, plain);
    // A wrong passphrase has to be told apart from a damaged file, so the kind of problem is
    // checked and not just the failure.
    const Opened wrong = OpenBytes(ReadFile(dir / "theirs.age"), WithPassphrase("not the passphrase"));
    EXPECT_EQ(wrong.problem, Problem::WrongPassphrase) << wrong.reason;
  }
#endif
}

// An identity file kept under a passphrase is an age file itself, which
// age reads as an identity file once it has the passphrase.
TEST(AgePeer, AgeOpensWithOurPassphraseProtectedIdentityFile_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the age tools are Linux programs");
  QUILLOCK_NEEDS_AGE();
#ifndef _WIN32
  TempDir dir;
  const X25519Identity identity = X25519Identity::Generate();
  const Bytes keyFile = BytesOf(IdentityFileText(identity, std::chrono::system_clock::now()));
  // The key file is sealed like any other plaintext, here with armor, so age has to undo both the
  // armor and the passphrase before it sees an identity.
  WriteFile(dir / "key.age", SealBytes(keyFile, Recipients::Passphrase(kPassphrase), Encoding::Armored));
  const Bytes plain = PatternBytes(C + 3);
  WriteFile(dir / "file.age", SealBytes(plain, Recipients::Keys({identity.Recipient()})));
  // The passphrase typed here unlocks key.age; file.age itself is sealed to the identity's
  // recipient and has no passphrase.
  ASSERT_EQ(RunAgeOnTerminal({"-d", "-i", (dir / "key.age").string(), "-o", (dir / "out").string(),
                              (dir / "file.age").string()},
                             kPassphrase),
            0);
  EXPECT_EQ(ReadFile(dir / "out"), plain);

  // And back: the protected file opens here to the identity it holds.
  const Opened opened = OpenBytes(ReadFile(dir / "key.age"), WithPassphrase());
  ASSERT_TRUE(opened.ok()) << opened.reason;
  // Compares recipients, which stand for the secret keys they are derived from.
  EXPECT_EQ(ParseIdentityFile(Text(opened.plain))[0].Recipient(), identity.Recipient());
#endif
}

TEST(AgePeer, AgeRefusesOurFileChanged_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the age tools are Linux programs");
  QUILLOCK_NEEDS_AGE();
#ifndef _WIN32
  TempDir dir;
  const PeerKey key = PeerKeygen(dir, "key.txt");
  Bytes file = SealBytes(PatternBytes(C + 5), Recipients::Keys({X25519Recipient::Parse(key.recipient)}));
  // In the binary encoding the last chunk is 5 bytes of ciphertext and a 16-byte tag, 21 bytes in
  // all, so this flips a bit in its second byte. The header and the first chunk stay intact, and
  // the refusal has to come from the last chunk's tag.
  file[file.size() - 20] ^= 1;
  WriteFile(dir / "file.age", file);
  const auto opened = RunAge({"-d", "-i", key.file.string(), "-o", (dir / "out").string(), (dir / "file.age").string()});
  // Just the exit code is checked: age writes as it decrypts, so the intact first chunk may
  // already be in the output when the changed one is met.
  EXPECT_NE(opened.exitCode, 0);
#endif
}

}  // namespace
}  // namespace quillock::age::testing
