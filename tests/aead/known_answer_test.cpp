// Known-answer containers: fixed password, salt and nonce, the whole
// container's SHA-256 pinned, and the same container built independently
// with Botan from the format's description. A build without Botan (the
// Windows cross build) still checks the pinned digests.

#include <gtest/gtest.h>

#include "aead/sealed_format.h"
#include "aead_test_support.h"
#include "sha256_hex.h"
#if QUILLOCK_PEER_BOTAN
#include "botan_container.h"
// An expression that does nothing, so that the macro followed by a semicolon is a statement in
// both builds.
#define QUILLOCK_NEEDS_PEER() static_cast<void>(0)
#else
// GTEST_SKIP returns from the function it stands in, so the macro belongs directly in a test body
// and not in a helper that returns a value.
#define QUILLOCK_NEEDS_PEER() \
  GTEST_SKIP() << "Not in this build: Botan, which rebuilds the known answers from the format's description"
#endif

namespace quillock::aead::testing {
namespace {

struct KnownContainer {
  const char* name;
  std::size_t plainSize;
  unsigned chunkLog2;
  const char* sha256;  // of the whole container, header included
};

// The sizes sit around the chunk edges: 4096 bytes fill one chunk, 4097 give a second chunk of one
// byte, and 3 * 4096 + 100 give four chunks. The digests also depend on the fixed header, password
// and pattern bytes, so changing any of those changes every digest.
const KnownContainer kKnownContainers[] = {
    {"empty", 0, 12, "97ea14e51bb9eed7f6b8f0d17f7eb2b03d91d194bb63d9b82cb6c3f152cb64a6"},
    {"one_byte", 1, 12, "9caa94cdb76f7c3c1322605c19d9dddb1cecf1e297a8b6a576250828a7ae6c72"},
    {"exactly_one_chunk", 4096, 12, "2e27b95f6cf489303b81e2da91af8e3bd01b1b081ba9f735bea59f5d3ac95fb4"},
    {"one_chunk_plus_one", 4097, 12, "d4e955fab7b33fef7dc22b138beb9d97cd8c937f79ac5c1ee7c954ea4df6b082"},
    {"multi_chunk", 3 * 4096 + 100, 12, "537d073ccf0130d722480d33dea2e05370ce5e37335006cba58c451073ebbaf6"},
    {"multi_chunk_default_size", 2 * 65536 + 5, kDefaultChunkLog2,
     "dc12f0f4b20b31a548f3ed4e39e522758b375fad131e8d7b21dc148df2b17665"},
};

void PrintTo(const KnownContainer& known, std::ostream* out) { *out << known.name; }

class KnownAnswer : public ::testing::TestWithParam<KnownContainer> {};

#if QUILLOCK_PEER_BOTAN
// Filled by position, so the order must follow the fields of PeerInput. The costs are read from
// the same fixed header that our writer uses.
PeerInput PeerInputFor(const KnownContainer& known) {
  const Header header = FixedHeader(known.chunkLog2);
  return {kPassword,
          header.kdf.memoryKiB,
          header.kdf.passes,
          {header.salt.begin(), header.salt.end()},
          known.chunkLog2,
          {header.nonce.begin(), header.nonce.end()},
          PatternBytes(known.plainSize)};
}
#endif

TEST_P(KnownAnswer, ContainerMatchesPinnedDigest) {
  const KnownContainer& known = GetParam();
  const Bytes plain = PatternBytes(known.plainSize);
  const Bytes ours = SealContainer(plain, FixedHeader(known.chunkLog2), kPassword);

  // For 4097 bytes this is 96 for header and MAC, 4097 of ciphertext and two 16-byte tags: 4225.
  EXPECT_EQ(ours.size(), kHeaderSize + SealedSize(known.plainSize, known.chunkLog2));
  EXPECT_EQ(Sha256Hex(ours), known.sha256);

  // The digest pins the writer; opening the same bytes checks that the reader agrees with it.
  const Opened opened = OpenContainer(ours, kPassword);
  EXPECT_EQ(opened.outcome, Outcome::Opened);
  EXPECT_EQ(opened.plain, plain);
}

TEST_P(KnownAnswer, ContainerMatchesPeerBuild) {
  // Has to come first: without Botan it ends the test here, and the rest is compiled out because
  // PeerContainer is not declared.
  QUILLOCK_NEEDS_PEER();
#if QUILLOCK_PEER_BOTAN
  const KnownContainer& known = GetParam();
  const Bytes ours = SealContainer(PatternBytes(known.plainSize), FixedHeader(known.chunkLog2), kPassword);
  EXPECT_EQ(ours, PeerContainer(PeerInputFor(known)));
#endif
}

INSTANTIATE_TEST_SUITE_P(Containers, KnownAnswer, ::testing::ValuesIn(kKnownContainers),
                         [](const auto& info) { return std::string(info.param.name); });

// The settings' three strengths, and Argon2id at the cheapest of them
// against Botan: memory goes to libsodium in bytes, to Botan in KiB.
TEST(KnownAnswerPresets, Strengths) {
  // The three figures are memory in KiB, passes and lanes.
  EXPECT_EQ(InteractiveParams(), (KdfParams{64 * 1024, 2, 1}));
  EXPECT_EQ(ModerateParams(), (KdfParams{256 * 1024, 3, 1}));
  EXPECT_EQ(SensitiveParams(), (KdfParams{1024 * 1024, 4, 1}));
}

// The interactive setting is 65536 KiB, which libsodium must get as 67108864 bytes. A slip in the
// unit would give another key, not an error, and the comparison with the peer shows it.
TEST(KnownAnswerPresets, InteractiveDerivationMatchesPeer) {
  QUILLOCK_NEEDS_PEER();
#if QUILLOCK_PEER_BOTAN
  const Header header = FixedHeader(12);
  const KdfParams interactive = InteractiveParams();
  const SecretKey master = DeriveMaster(kPassword, header.salt, interactive);
  const auto peer = PeerMaster(kPassword, {header.salt.begin(), header.salt.end()}, interactive.memoryKiB,
                               interactive.passes);
  EXPECT_EQ(Bytes(master.data(), master.data() + master.size()), peer);
#endif
}

}  // namespace
}  // namespace quillock::aead::testing
