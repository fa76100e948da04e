// Round trips through the layer at the chunk edges, for one recipient,
// several, a passphrase and armor, with progress after every chunk.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "age_test_support.h"
#include "base/chunk_pool.h"

namespace quillock::age::testing {
namespace {

constexpr std::size_t C = kChunkSize;
// Past two and a half batches, so that batches overlap and are written in order.
const std::size_t kManyBatches = ChunksPerBatch(C) * 5 / 2 * C + 77;
const std::size_t kSizes[] = {0, 1, C - 1, C, C + 1, 3 * C, 3 * C + 5, kManyBatches};

enum class Way { OneRecipient, SeveralRecipients, Passphrase, ArmorToRecipient, ArmorToPassphrase };

std::string NameOf(Way way) {
  switch (way) {
    case Way::OneRecipient: return "one_recipient";
    case Way::SeveralRecipients: return "several_recipients";
    case Way::Passphrase: return "passphrase";
    case Way::ArmorToRecipient: return "armor_to_recipient";
    case Way::ArmorToPassphrase: return "armor_to_passphrase";
  }
  return "";
}

bool ByPassphrase(Way way) { return way == Way::Passphrase || way == Way::ArmorToPassphrase; }

// Three identities; files for several recipients are for all three, the
// others for the example's alone.
const std::vector<X25519Identity>& Identities() {
  static const std::vector<X25519Identity> identities{ExampleIdentity(), X25519Identity::Generate(),
                                                      X25519Identity::Generate()};
  return identities;
}

Recipients RecipientsFor(Way way) {
  if (ByPassphrase(way)) return Recipients::Passphrase(kPassphrase, kQuickWorkFactor);
  if (way != Way::SeveralRecipients) return Recipients::Keys({Identities()[0].Recipient()});
  std::vector<X25519Recipient> keys;
  for (const X25519Identity& identity : Identities()) keys.push_back(identity.Recipient());
  return Recipients::Keys(keys);
}

// Progress after every chunk, in order, ending at the whole size.
void ExpectProgressPerChunk(const std::vector<std::uint64_t>& progress, std::uint64_t size) {
  const std::uint64_t chunks = size == 0 ? 1 : (size + C - 1) / C;
  ASSERT_EQ(progress.size(), chunks);
  for (std::size_t i = 0; i + 1 < progress.size(); ++i) EXPECT_EQ(progress[i], (i + 1) * C);
  EXPECT_EQ(progress.back(), size);
}

class RoundTrip : public ::testing::TestWithParam<std::tuple<Way, std::size_t>> {};

TEST_P(RoundTrip, OpensToThePlaintextWithProgressPerChunk) {
  const auto [way, size] = GetParam();
  const Bytes plain = PatternBytes(size);
  const Encoding encoding =
      way == Way::ArmorToRecipient || way == Way::ArmorToPassphrase ? Encoding::Armored : Encoding::Binary;

  MemorySource source(plain.data(), plain.size());
  MemorySink sealed;
  std::vector<std::uint64_t> sealProgress;
  ASSERT_EQ(SealFile(source, sealed, RecipientsFor(way), encoding,
                     [&](std::uint64_t done) { return sealProgress.push_back(done), true; }, size),
            PayloadStatus::Ok);
  ExpectProgressPerChunk(sealProgress, size);

  // Every identity of the file opens it; for a passphrase, the passphrase.
  const std::size_t openers = way == Way::SeveralRecipients ? Identities().size() : 1;
  for (std::size_t i = 0; i < openers; ++i) {
    MemorySource file(sealed.bytes.data(), sealed.bytes.size());
    FileReader reader(file);
    EXPECT_EQ(reader.encoding(), encoding);
    EXPECT_EQ(reader.Needs(), ByPassphrase(way) ? Need::Passphrase : Need::Identities);
    const FileKey key = ByPassphrase(way) ? reader.Unwrap(kPassphrase) : reader.Unwrap({Identities()[i]});
    MemorySink opened;
    std::vector<std::uint64_t> openProgress;
    ASSERT_EQ(reader.OpenPayload(opened, key, [&](std::uint64_t done) { return openProgress.push_back(done), true; }),
              PayloadStatus::Ok);
    EXPECT_TRUE(opened.bytes == plain);
    ExpectProgressPerChunk(openProgress, size);
  }
}

INSTANTIATE_TEST_SUITE_P(ChunkEdges, RoundTrip,
                         ::testing::Combine(::testing::Values(Way::OneRecipient, Way::SeveralRecipients,
                                                              Way::Passphrase, Way::ArmorToRecipient,
                                                              Way::ArmorToPassphrase),
                                            ::testing::ValuesIn(kSizes)),
                         [](const auto& info) {
                           return NameOf(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
                         });

// New passphrase files are written as other age tools write them.
TEST(RoundTripDefaults, PassphraseStanzaHasWorkFactor18) {
  const Bytes file = SealBytes(PatternBytes(10), Recipients::Passphrase(kPassphrase));
  MemorySource source(file.data(), file.size());
  const FileReader reader(source);
  ASSERT_EQ(reader.header().stanzas.size(), 1u);
  EXPECT_EQ(reader.header().stanzas[0].arguments[2], "18");
  EXPECT_EQ(reader.Unwrap(kPassphrase).size(), kFileKeySize);
}

// One file key per file: two files of the same plaintext to the same
// recipient share no stanza, nonce or payload byte.
TEST(RoundTripDefaults, EveryFileHasItsOwnKeysAndNonce) {
  const Recipients recipients = Recipients::Keys({ExampleIdentity().Recipient()});
  const Bytes plain = PatternBytes(1000);
  const Bytes first = SealBytes(plain, recipients), second = SealBytes(plain, recipients);
  ASSERT_EQ(first.size(), second.size());
  std::size_t same = 0;
  for (std::size_t i = 0; i < first.size(); ++i) same += first[i] == second[i];
  EXPECT_LT(same, 60u);  // the version line, the stanza's type, the MAC's mark, and chance

  MemorySource a(first.data(), first.size()), b(second.data(), second.size());
  const FileReader readerA(a), readerB(b);
  const FileKey keyA = readerA.Unwrap({ExampleIdentity()}), keyB = readerB.Unwrap({ExampleIdentity()});
  EXPECT_NE(Bytes(keyA.data(), keyA.data() + keyA.size()), Bytes(keyB.data(), keyB.data() + keyB.size()));
}

}  // namespace
}  // namespace quillock::age::testing
