// Known answers from the format's text: its example key pair, files built
// by the format's construction step by step (libsodium and OpenSSL called
// directly) and opened by the layer, and the layer's files opened step by step.

#include <gtest/gtest.h>

#include "age_test_support.h"
#include "step_by_step.h"

namespace quillock::age::testing {
namespace {

constexpr std::size_t C = kChunkSize;

const step::Bytes kExampleSecret(32, 0x42);

TEST(KnownAnswer, ExampleIdentityGivesExampleRecipient) {
  const X25519Identity identity = ExampleIdentity();
  EXPECT_EQ(Bytes(identity.SecretBytes().data(), identity.SecretBytes().data() + 32), kExampleSecret);
  EXPECT_EQ(identity.Recipient().Encode(), kExampleRecipient);
  EXPECT_EQ(identity.Encode(), kExampleIdentity);
  EXPECT_EQ(X25519Recipient::Parse(kExampleRecipient), identity.Recipient());
}

// Sizes at the chunk edges: the empty payload's one empty chunk, a last
// chunk that is full, and one that is short.
const std::size_t kSizes[] = {0, 1, C - 1, C, C + 1, 2 * C, 2 * C + 5};

TEST(KnownAnswer, FileBuiltStepByStepOpensWithTheLayer) {
  const step::Bytes recipient = step::ScalarMultBase(kExampleSecret);
  for (const std::size_t size : kSizes) {
    const Bytes plain = PatternBytes(size);
    const step::Choices choices;
    const Bytes file =
        step::File(step::X25519Stanza(recipient, step::Bytes(32, 0x33), choices.fileKey), plain, choices);
    const Opened opened = OpenBytes(file, WithIdentities({ExampleIdentity()}));
    ASSERT_TRUE(opened.ok()) << size << ": " << opened.reason;
    EXPECT_EQ(opened.plain, plain) << size;
  }
}

TEST(KnownAnswer, PassphraseFileBuiltStepByStepOpensWithTheLayer) {
  const Bytes plain = PatternBytes(C + 3);
  const step::Choices choices;
  const Bytes file =
      step::File(step::ScryptStanza(kPassphrase, step::Bytes(16, 0x44), kQuickWorkFactor, choices.fileKey), plain,
                 choices);
  const Opened opened = OpenBytes(file, WithPassphrase());
  ASSERT_TRUE(opened.ok()) << opened.reason;
  EXPECT_EQ(opened.plain, plain);
}

TEST(KnownAnswer, LayersFileOpensStepByStep) {
  const Recipients recipients = Recipients::Keys({ExampleIdentity().Recipient()});
  for (const std::size_t size : kSizes) {
    const Bytes plain = PatternBytes(size);
    const Bytes file = SealBytes(plain, recipients);
    Bytes opened;
    ASSERT_NO_THROW(opened = step::OpenX25519File(file, kExampleSecret)) << size;
    EXPECT_EQ(opened, plain) << size;
  }
}

TEST(KnownAnswer, SealedSizeIsHeaderNonceAndATagPerChunk) {
  const Recipients recipients = Recipients::Keys({ExampleIdentity().Recipient()});
  for (const std::size_t size : kSizes) {
    const Bytes file = SealBytes(PatternBytes(size), recipients);
    const std::size_t header = Text(file).find("\n--- ") + 5 + 43 + 1;
    const std::size_t chunks = size == 0 ? 1 : (size + C - 1) / C;
    EXPECT_EQ(file.size(), header + kPayloadNonceSize + size + chunks * kTagSize) << size;
    MemorySource source(file.data(), file.size());
    EXPECT_EQ(FileReader(source).HeaderSize(), header);
    EXPECT_EQ(PayloadSizeFor(size), file.size() - header);
    EXPECT_EQ(PlainSizeOfPayload(file.size() - header), size);
  }
}

// Payload sizes no plaintext seals to: cut inside the nonce or a tag, or an
// empty chunk after a whole one.
TEST(KnownAnswer, PayloadSizesNoPlaintextGives) {
  for (const std::uint64_t size : {std::uint64_t(0), std::uint64_t(16), std::uint64_t(31),
                                   kPayloadNonceSize + C + kTagSize + kTagSize,
                                   kPayloadNonceSize + 2 * (C + kTagSize) + 3})
    EXPECT_FALSE(PlainSizeOfPayload(size)) << size;
}

// A full chunk and then an empty last one, every tag right: the format
// forbids an empty last chunk after others, so the file is damaged.
TEST(KnownAnswer, EmptyLastChunkAfterOthersIsRefused) {
  step::Choices choices;
  choices.emptyLastChunk = true;
  const Bytes file = step::File(
      step::X25519Stanza(step::ScalarMultBase(kExampleSecret), step::Bytes(32, 0x33), choices.fileKey),
      PatternBytes(C), choices);
  const Opened opened = OpenBytes(file, WithIdentities({ExampleIdentity()}));
  EXPECT_EQ(opened.status, PayloadStatus::Damaged);
}

// Stanzas of a type the layer does not know are ignored, wherever they stand.
TEST(KnownAnswer, UnknownStanzasAreIgnored) {
  const Bytes plain = PatternBytes(100);
  const step::Choices choices;
  const std::string unknown = "-> example.com/enigma arg1 ?!\n" + step::BodyLines(step::Bytes(70, 7));
  const std::string x25519 = step::X25519Stanza(step::ScalarMultBase(kExampleSecret), step::Bytes(32, 0x33),
                                                choices.fileKey);
  const Bytes file = step::File(unknown + "-> p256tag CXBuUw AAAA\n\n" + x25519 + unknown, plain, choices);
  const Opened opened = OpenBytes(file, WithIdentities({ExampleIdentity()}));
  ASSERT_TRUE(opened.ok()) << opened.reason;
  EXPECT_EQ(opened.plain, plain);
}

}  // namespace
}  // namespace quillock::age::testing
