// scrypt on threads of its own, as the jobs run it: stanzas made ahead, each
// with its own file key and salt, that open like any other; a wait that a
// stop ends at once while the run goes on, unseen, to an end that harms
// nothing; and the count of runs that proves what a caller paid for.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "age_test_support.h"
#include "common/memory_scan.h"

namespace quillock::age::testing {
namespace {

Bytes BytesOfKey(const FileKey& key) { return Bytes(key.data(), key.data() + key.size()); }
std::string TextOfKey(const FileKey& key) { return Text(BytesOfKey(key)); }

// Each wrapping a recipient begins has a file key and a salt no other has,
// and its stanza is one any reader opens: alone with the passphrase, and as
// the header of a whole file.
TEST(PassphraseWrapping, EachHasItsOwnFileKeyAndSaltAndOpensLikeAnyStanza) {
  const Recipients recipients = Recipients::Passphrase(kPassphrase, kQuickWorkFactor);
  std::vector<PassphraseWrapping> wrappings;
  for (int i = 0; i < 4; ++i) wrappings.push_back(recipients.BeginWrapping());
  std::set<std::string> salts;
  std::set<std::string> fileKeys;
  const Bytes plain = PatternBytes(70000);
  for (PassphraseWrapping& wrapping : wrappings) {
    const std::optional<Stanza> stanza = wrapping.Wait({});
    ASSERT_TRUE(stanza.has_value());
    EXPECT_NO_THROW(CheckScryptStanza(*stanza));
    EXPECT_EQ(stanza->arguments[2], std::to_string(kQuickWorkFactor));
    salts.insert(stanza->arguments[1]);
    fileKeys.insert(TextOfKey(wrapping.fileKey()));

    const std::optional<FileKey> opened = UnwrapWithPassphrase(*stanza, kPassphrase);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(BytesOfKey(*opened), BytesOfKey(wrapping.fileKey()));
    EXPECT_FALSE(UnwrapWithPassphrase(*stanza, "not the passphrase").has_value());

    MemorySource source(plain.data(), plain.size());
    MemorySink sink;
    ASSERT_EQ(SealFile(source, sink, wrapping.fileKey(), {*stanza}, Encoding::Binary, {}, plain.size()),
              PayloadStatus::Ok);
    const Opened file = OpenBytes(sink.bytes, WithPassphrase());
    EXPECT_TRUE(file.ok()) << file.reason;
    EXPECT_EQ(file.plain, plain);
  }
  EXPECT_EQ(salts.size(), wrappings.size());
  EXPECT_EQ(fileKeys.size(), wrappings.size());
  EXPECT_THROW(Recipients::Keys({ExampleIdentity().Recipient()}).BeginWrapping(), std::logic_error);
}

// A file key waits for its file in memory the writer holds, and is wiped
// when it goes, handed out or abandoned: none stays behind in memory the
// process has freed.
TEST(PassphraseWrapping, AFileKeyIsWipedWhenItsWrappingGoes) {
  if (!::quillock::testing::kMemoryScanWorks) GTEST_SKIP() << "the memory scan runs on Linux, without a sanitizer";
  const Recipients recipients = Recipients::Passphrase(kPassphrase, kQuickWorkFactor);
  std::vector<::quillock::testing::MaskedBytes> masked;
  {
    // Side by side in one block, so that the allocator's own bookkeeping in
    // the first bytes of a freed block hides none but the first.
    std::vector<PassphraseWrapping> wrappings;
    wrappings.reserve(4);
    for (int i = 0; i < 4; ++i) wrappings.push_back(recipients.BeginWrapping());
    ASSERT_TRUE(wrappings[1].Wait({}).has_value());
    for (const PassphraseWrapping& wrapping : wrappings) {
      std::size_t i = 0;
      const auto nextByte = [&] { return wrapping.fileKey().data()[i++]; };
      masked.push_back(::quillock::testing::MaskedFrom(kFileKeySize, nextByte));
    }
  }
  WaitForScryptRunsToEnd();
  for (std::size_t i = 0; i < masked.size(); ++i)
    EXPECT_FALSE(::quillock::testing::ProcessMemoryHolds(masked[i])) << "file key " << i << " was left behind";
}

// The stoppable unwrapping gives the key the caller's own thread gives, and
// the same refusal for a wrong passphrase.
TEST(StoppableUnwrap, OpensAndRefusesAsTheUnwrapOnTheCallersThread) {
  const Bytes file = SealBytes(PatternBytes(100), Recipients::Passphrase(kPassphrase, kQuickWorkFactor));
  MemorySource source(file.data(), file.size());
  const FileReader reader(source);
  int asked = 0;
  const auto stop = [&] {
    ++asked;
    return false;
  };
  const std::optional<FileKey> waited = reader.Unwrap(kPassphrase, stop);
  ASSERT_TRUE(waited.has_value());
  EXPECT_EQ(BytesOfKey(*waited), BytesOfKey(reader.Unwrap(kPassphrase)));
  try {
    reader.Unwrap("not the passphrase", stop);
    FAIL() << "a wrong passphrase opened the file";
  } catch (const Error& error) {
    EXPECT_EQ(error.problem(), Problem::WrongPassphrase) << error.what();
  }
}

// libsodium cannot interrupt scrypt: a stop ends the wait instead, at the
// first question, and the run goes on. That the wait did not last as long
// as the run is seen without a clock: the run is still under way when the
// wait has returned. The waiting object then goes, and the run ends unseen
// while the test still runs, so that a sanitizer sees what it touches.
TEST(StoppableScrypt, AStopEndsTheWaitWhileTheRunGoesOn) {
  // A file at the work factor files are written with: its run takes most of
  // a second, where the stop is asked after a few milliseconds.
  const Bytes file = SealBytes(PatternBytes(10), Recipients::Passphrase(kPassphrase));
  const Recipients recipients = Recipients::Passphrase(kPassphrase);
  struct Case {
    const char* name;
    std::function<bool(const StopQuestion&)> waitStopped;  // true when the wait gave nothing
  };
  const Case cases[] = {
      {"a stanza in the making",
       [&](const StopQuestion& stop) { return !recipients.BeginWrapping().Wait(stop).has_value(); }},
      {"a file's stanza opened",
       [&](const StopQuestion& stop) {
         MemorySource source(file.data(), file.size());
         return !FileReader(source).Unwrap(kPassphrase, stop).has_value();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaitForScryptRunsToEnd();
    int asked = 0;
    EXPECT_TRUE(c.waitStopped([&] { return ++asked > 0; }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ScryptRunsUnderway(), 1u) << "the wait lasted as long as the run";
    WaitForScryptRunsToEnd();
  }
}

// Every run counts, on the caller's thread or on one of its own, once.
TEST(StoppableScrypt, EveryRunCountsOnce) {
  WaitForScryptRunsToEnd();
  const Recipients recipients = Recipients::Passphrase(kPassphrase, kQuickWorkFactor);
  std::uint64_t before = ScryptCount();
  const Bytes file = SealBytes(PatternBytes(10), recipients);
  EXPECT_EQ(ScryptCount(), before + 1);
  MemorySource source(file.data(), file.size());
  const FileReader reader(source);
  before = ScryptCount();
  reader.Unwrap(kPassphrase);
  ASSERT_TRUE(reader.Unwrap(kPassphrase, [] { return false; }).has_value());
  ASSERT_TRUE(recipients.BeginWrapping().Wait({}).has_value());
  EXPECT_EQ(ScryptCount(), before + 3);
}

}  // namespace
}  // namespace quillock::age::testing
