// The user's own key and address book on real files in a temporary folder:
// what is written, who may read it, the passphrase-protected form, and the
// refusals; age itself reads the files where it is installed.

#if __has_include("age/age_file.h")

#include "jobs/key_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "age/age_file.h"
#include "age/key_files.h"
#include "platform/staged_file.h"
#include "common/temp_dir.h"
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "common/age_peer.h"
#include "common/process.h"
#endif

namespace quillock {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Takes the bytes over one for one, so a comparison against it also sees a \r or a blank line that
// differs.
std::string Text(const fs::path& file) {
  const auto bytes = ReadFile(file);
  return std::string(bytes.begin(), bytes.end());
}

// The age format's own example key pair (c2sp.org/age).
const char kExampleIdentity[] = "AGE-SECRET-KEY-1GFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPQ4EGAEX";
const char kExampleRecipient[] = "age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj";

// Looks at one level only and tells a leftover by platform::IsStagingName. The iterator throws if
// the folder does not exist, so a test may call this only once the store's folder is there.
std::vector<std::string> StagingNamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (platform::IsStagingName(entry.path().filename())) names.push_back(entry.path().filename().string());
  }
  return names;
}

#ifndef _WIN32
// The mask drops the file type bits and keeps the permission bits along with setuid, setgid and
// sticky, so comparing with 0600 also rules those out. If stat fails, the zeroed status gives mode
// 0 after the failure is reported.
std::uint32_t ModeOf(const fs::path& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
  return status.st_mode & 07777;
}

// Holds the process's umask open to everyone for a test's lifetime, so that
// a mode that comes out private was asked for, not inherited.
class OpenUmask {
 public:
  // umask returns the mask it replaces, which is the only way to learn the old value. The mask
  // belongs to the whole process, so the destructor has to put it back even when an ASSERT leaves
  // the test early.
  OpenUmask() : saved_(::umask(0)) {}
  ~OpenUmask() { ::umask(saved_); }

 private:
  mode_t saved_;
};
#endif

// The settings folder is not made here, so the store has to cope with its absence, first when
// asked for its state and then when it writes the key.
TEST(KeyStore, CreatesAnIdentityFileAsAgesKeyGeneratorWritesIt) {
  TempDir dir;
  KeyStore store(dir / "settings");
  EXPECT_EQ(store.identityState(), KeyStore::IdentityState::None);
  EXPECT_FALSE(store.ownRecipient());
#ifndef _WIN32
  // Has to stand before createIdentity, because a umask acts only at the moment a file is made.
  // With 0 in force, a file created with 0666 would show as 0666 in the ModeOf check.
  OpenUmask open;
#endif
  const auto recipient = store.createIdentity();

  const fs::path file = dir / "settings" / KeyStore::kIdentityFile;
  const std::string text = Text(file);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("# created: ", 0), 0u) << text;
  EXPECT_NE(text.find("\n# public key: " + recipient.Encode() + "\n"), std::string::npos) << text;
  const auto identities = age::ParseIdentityFile(text);
  // An ASSERT, since the lines after it index the first element.
  ASSERT_EQ(identities.size(), 1u);
  EXPECT_EQ(identities[0].Recipient(), recipient);
  EXPECT_EQ(store.identityState(), KeyStore::IdentityState::Plain);
  EXPECT_EQ(store.ownRecipient(), recipient);
  EXPECT_EQ(store.identities()[0].Encode(), identities[0].Encode());
#ifndef _WIN32
  EXPECT_EQ(ModeOf(file), 0600u);
#endif
  EXPECT_TRUE(StagingNamesIn(dir / "settings").empty());

  // A second key would take the place of the only copy of the first.
  EXPECT_THROW(store.createIdentity(), KeyStoreError);
  // Importing meets the same refusal as creating. The comparison that follows shows that neither
  // refused call touched the stored key.
  EXPECT_THROW(store.importIdentityFile(std::string(kExampleIdentity) + "\n"), KeyStoreError);
  EXPECT_EQ(store.identities()[0].Encode(), identities[0].Encode());
}

TEST(KeyStore, ImportsAnIdentityFileAndExportsItPrivately) {
  TempDir dir;
  KeyStore store(dir.path());
  // Mixes a \r\n line end, a blank line and plain \n ends, so any tidying of the text on import
  // would show in the byte comparison.
  const std::string file = std::string("# my laptop\r\n\n# public key: ") + kExampleRecipient + "\n" +
                           kExampleIdentity + "\n";
  EXPECT_EQ(store.importIdentityFile(file).Encode(), kExampleRecipient);
  EXPECT_EQ(Text(dir / KeyStore::kIdentityFile), file);  // kept as it was, comments and all
  EXPECT_EQ(store.ownRecipient()->Encode(), kExampleRecipient);

  // Export replaces what the target held, and only with the whole text.
  const fs::path target = dir / "exported.txt";
  // The older text has over 400 characters and the key file under 200, so writing over it without
  // cutting it off would leave a tail of x behind.
  WriteFile(target, std::string("an older file, longer than the key file it gives way to ") + std::string(400, 'x'));
  store.exportIdentityFile(target);
  EXPECT_EQ(Text(target), file);
#ifndef _WIN32
  EXPECT_EQ(ModeOf(target), 0600u);
#endif
}

TEST(KeyStore, ImportRefusesWhatIsNoIdentityNamingTheLineOnly) {
  const std::string secretLooking = "AGE-SECRET-KEY-1NOTAKEYATALL";
  const struct {
    const char* what;
    std::string text;
    std::string named;
  } cases[] = {
      {"a broken key on line 3", "# created: now\n\n" + secretLooking + "\n", "line 3"},
      {"a recipient instead of an identity", std::string(kExampleRecipient) + "\n", "line 1"},
      {"only comments", "# nothing here\n", ""},
      {"nothing at all", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, so that the check for an empty folder at the end of the loop
    // speaks of this import alone.
    TempDir dir;
    KeyStore store(dir.path());
    try {
      store.importIdentityFile(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const KeyStoreError& refusal) {
      const std::string message = refusal.what();
      EXPECT_NE(message.find(c.named), std::string::npos) << message;
      EXPECT_EQ(message.find("NOTAKEY"), std::string::npos) << message;
    }
    EXPECT_EQ(store.identityState(), KeyStore::IdentityState::None);
    // Stricter than the state check: a staging file left by the refused import would fail it too.
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(KeyStore, ProtectsTheIdentityWithAPassphraseAndRemovesTheProtection) {
  TempDir dir;
  KeyStore store(dir.path());
  const auto recipient = store.createIdentity();
  const std::string identity = store.identities()[0].Encode();
  // The refusal must leave the plain key in place, because the next call protects that same key.
  EXPECT_THROW(store.protect(""), KeyStoreError);

  store.protect("correct horse");
  EXPECT_EQ(store.identityState(), KeyStore::IdentityState::Protected);
  EXPECT_FALSE(fs::exists(dir / KeyStore::kIdentityFile));
  const fs::path sealed = dir / KeyStore::kProtectedIdentityFile;
  const std::string bytes = Text(sealed);
  // The sealed file is an ordinary age file whose first stanza is of the passphrase kind. The next
  // check makes sure the secret key's prefix does not show up in it as plain text.
  EXPECT_EQ(bytes.rfind("age-encryption.org/v1\n-> scrypt ", 0), 0u);
  EXPECT_EQ(bytes.find("AGE-SECRET-KEY-1"), std::string::npos);
#ifndef _WIN32
  EXPECT_EQ(ModeOf(sealed), 0600u);
#endif
  EXPECT_EQ(store.ownRecipient(), recipient);  // shown without the passphrase
  // Leaving the passphrase out is reported with the same exception type as giving a wrong one.
  EXPECT_THROW(store.identities(), WrongPassphraseError);
  EXPECT_THROW(store.identities("wrong horse"), WrongPassphraseError);
  EXPECT_EQ(store.identities("correct horse")[0].Encode(), identity);
  EXPECT_THROW(store.exportIdentityFile(dir / "out.txt", "wrong horse"), WrongPassphraseError);
  // A failed export must not leave even an empty target behind.
  EXPECT_FALSE(fs::exists(dir / "out.txt"));

  // A refused removal must change nothing, or the call with the right passphrase after it would
  // have no protected file to open.
  EXPECT_THROW(store.removeProtection("wrong horse"), WrongPassphraseError);
  store.removeProtection("correct horse");
  EXPECT_EQ(store.identityState(), KeyStore::IdentityState::Plain);
  EXPECT_FALSE(fs::exists(sealed));
  EXPECT_EQ(store.identities()[0].Encode(), identity);
  EXPECT_TRUE(StagingNamesIn(dir.path()).empty());
}

TEST(KeyStore, DamagedProtectedFileIsNamedNotTakenForAWrongPassphrase) {
  TempDir dir;
  KeyStore store(dir.path());
  store.createIdentity();
  store.protect("pass");
  const fs::path sealed = dir / KeyStore::kProtectedIdentityFile;
  auto bytes = ReadFile(sealed);
  // Flips one bit in the last byte, which lies in the encrypted payload. The header with its
  // scrypt stanza stays whole, so the right passphrase is still accepted and only the payload's
  // authentication fails.
  bytes.back() ^= 1;
  WriteFile(sealed, bytes);
  // Handlers are tried in order, so the one for a wrong passphrase stands first and the general
  // one cannot take its case.
  try {
    store.identities("pass");
    ADD_FAILURE() << "a damaged key was read";
  } catch (const WrongPassphraseError&) {
    ADD_FAILURE() << "damage reported as a wrong passphrase";
  } catch (const KeyStoreError& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("damaged"), std::string::npos) << refusal.what();
  }
}

TEST(KeyStore, AddressBookAddsRenamesAndRemovesInItsOrder) {
  TempDir dir;
  KeyStore store(dir.path());
  EXPECT_TRUE(store.addressBook().empty());
  const std::string bob = age::X25519Identity::Generate().Recipient().Encode();
  // Blanks around the name and, in the next call, around the recipient are trimmed, which is why
  // the lookups further down use the bare name.
  store.addRecipient("  Alice  ", kExampleRecipient);
  store.addRecipient("Bob", " " + bob + "\n");
  store.renameRecipient("Alice", "Alice at work");
  // Renaming an entry to its own name must pass: the check for a taken name may not count the
  // entry itself.
  store.renameRecipient("Bob", "Bob");

  auto book = store.addressBook();
  ASSERT_EQ(book.size(), 2u);
  EXPECT_EQ(book[0].name, "Alice at work");
  EXPECT_EQ(book[0].recipient.Encode(), kExampleRecipient);
  EXPECT_EQ(book[1].name, "Bob");
  EXPECT_EQ(book[1].recipient.Encode(), bob);
  const std::string text = Text(dir / KeyStore::kAddressBookFile);
  // Each name is kept as a comment line directly above its recipient, so age skips the names while
  // the store can read them back.
  EXPECT_NE(text.find("\n# Alice at work\n" + std::string(kExampleRecipient) + "\n"), std::string::npos) << text;
  EXPECT_EQ(age::ParseRecipientsFile(text).size(), 2u);  // what age -R reads

  EXPECT_THROW(store.renameRecipient("Bob", "Alice at work"), KeyStoreError);
  EXPECT_THROW(store.renameRecipient("Carol", "Dave"), KeyStoreError);
  EXPECT_THROW(store.removeRecipient("Carol"), KeyStoreError);
  store.removeRecipient("Alice at work");
  book = store.addressBook();
  ASSERT_EQ(book.size(), 1u);
  EXPECT_EQ(book[0].name, "Bob");
}

// Alice is the one entry the duplicate cases collide with. Every refused call must leave the book
// as it was, which the final count of one confirms.
TEST(KeyStore, AddressBookRefusesBadEntriesWithAClearMessage) {
  TempDir dir;
  KeyStore store(dir.path());
  store.addRecipient("Alice", kExampleRecipient);
  const std::string other = age::X25519Identity::Generate().Recipient().Encode();
  const struct {
    const char* what;
    std::string name;
    std::string recipient;
    std::string says;
  } cases[] = {
      {"empty name", "  ", other, "needs a name"},
      {"a line break would add a line", "Eve\n" + other, other, "line breaks"},
      {"name taken", "Alice", other, "named \"Alice\" already"},
      {"recipient there already", "Alice again", kExampleRecipient, "as \"Alice\""},
      {"not a recipient", "Bob", "hello", "no age recipient"},
      {"a secret key pasted", "Bob", kExampleIdentity, "no age recipient"},
      {"one character changed", "Bob", other.substr(0, other.size() - 1) + (other.back() == 'q' ? "p" : "q"),
       "no age recipient"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      store.addRecipient(c.name, c.recipient);
      ADD_FAILURE() << "accepted";
    } catch (const KeyStoreError& refusal) {
      const std::string message = refusal.what();
      EXPECT_NE(message.find(c.says), std::string::npos) << message;
      // This text is a piece of the example secret key, so a message that quoted the pasted key
      // would be caught here.
      EXPECT_EQ(message.find("GFPYYSJZ"), std::string::npos) << message;
    }
  }
  EXPECT_EQ(store.addressBook().size(), 1u);
}

TEST(KeyStore, HandEditedAddressBookIsReadAndItsFaultsNamedByLine) {
  TempDir dir;
  KeyStore store(dir.path());
  const std::string bob = age::X25519Identity::Generate().Recipient().Encode();
  // The blank line keeps the header comment from being taken as a name, and the \r after Alice
  // must not become part of hers. The second recipient follows the first directly, so Alice's name
  // must not carry over to it.
  WriteFile(dir / KeyStore::kAddressBookFile,
            "# a header of my own\n\n# Alice\r\n" + std::string(kExampleRecipient) + "\n" + bob + "\n");
  const auto book = store.addressBook();
  ASSERT_EQ(book.size(), 2u);
  EXPECT_EQ(book[0].name, "Alice");
  EXPECT_EQ(book[1].name, bob);  // no name line: named by itself

  WriteFile(dir / KeyStore::kAddressBookFile, "# Alice\n" + std::string(kExampleRecipient) + "\n\n# Bob\nage1oops\n");
  try {
    store.addressBook();
    ADD_FAILURE() << "accepted";
  } catch (const KeyStoreError& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("line 5"), std::string::npos) << refusal.what();
  }
}

#ifndef _WIN32
// The kept files are what age reads: the protected key file as an
// identity (age asks for its passphrase), the address book as recipients.
TEST(KeyStore, AgeReadsTheProtectedKeyAndTheAddressBook_LinuxOnly) {
  if (!fs::exists(testing::kAge)) GTEST_SKIP() << "Not in this build: the age tools (scripts/install-deps.sh installs them)";
  TempDir dir;
  KeyStore store(dir.path());
  const auto me = store.createIdentity();
  store.protect("correct horse");
  // The user's own recipient has to be in the book, since the file is encrypted to the book alone
  // and then opened with the user's own key.
  store.addRecipient("me, again", me.Encode());
  store.addRecipient("Alice", kExampleRecipient);

  WriteFile(dir / "plain.txt", std::string("for me and Alice\n"));
  const auto sealed = testing::Run({testing::kAge, "-e", "-R", (dir / KeyStore::kAddressBookFile).string(), "-o",
                                    (dir / "plain.txt.age").string(), (dir / "plain.txt").string()});
  ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
  // age asks for the passphrase on a terminal rather than taking it as an argument, hence the
  // separate helper.
  EXPECT_EQ(testing::RunAgeOnTerminal({"-d", "-i", (dir / KeyStore::kProtectedIdentityFile).string(), "-o",
                              (dir / "opened.txt").string(), (dir / "plain.txt.age").string()},
                             "correct horse"),
            0);
  EXPECT_EQ(Text(dir / "opened.txt"), "for me and Alice\n");
}
#endif

}  // namespace
}  // namespace quillock

#endif
