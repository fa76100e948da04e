// Agreement of our Twofish with Crypto++ and Botan on random keys and blocks.

#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <cryptopp/modes.h>
#include <cryptopp/twofish.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "crypto/twofish.h"
#include "crosscheck_support.h"

namespace quillock {
namespace {

// One block both ways through ours and both peers, the peers keyed with
// peerKey (the key zero-padded to a length they accept).
void ExpectBlocksAgree(const Bytes& key, std::uint32_t bits, const Bytes& peerKey, std::mt19937& rng) {
  Twofish ours;
  ours.SetupKey(key.data(), bits, nullptr);
  SCOPED_TRACE(testing::Message() << bits << " bits");
  ExpectRandomBlocksAgreeWithPeers<CryptoPP::Twofish>(ours, peerKey, "Twofish", peerKey, rng);
}

TEST(TwofishCrosscheck, RandomBlocksAgreeForTheDefinedKeyLengths) {
  std::mt19937 rng(0x7F15);
  for (std::uint32_t bits : {128u, 192u, 256u})
    for (int k = 0; k < 20; ++k) {
      const Bytes key = RandomBytes(rng, bits / 8);
      ExpectBlocksAgree(key, bits, key, rng);
    }
}

// Other sizes are the whole key bytes zero-padded to the next defined length.
TEST(TwofishCrosscheck, OtherKeySizesAgreeWithZeroPaddedPeerKeys) {
  std::mt19937 rng(0x7F16);
  for (std::uint32_t bits : {8u, 64u, 124u, 132u, 160u, 188u, 196u, 232u, 252u}) {
    const Bytes key = RandomBytes(rng, 32);
    const std::size_t padded = bits <= 128 ? 16 : bits <= 192 ? 24 : 32;
    Bytes peerKey(key.begin(), key.begin() + bits / 8);
    peerKey.resize(padded, 0);
    ExpectBlocksAgree(key, bits, peerKey, rng);
  }
}

TEST(TwofishCrosscheck, CbcRunMatchesPeerCbcFromEncryptedZeroVector) {
  std::mt19937 rng(0x7F17);
  for (std::uint32_t bits : {128u, 192u, 256u}) {
    const Bytes key = RandomBytes(rng, bits / 8);
    const Bytes plain = RandomBytes(rng, 5 * 1024);
    Twofish ours;
    ours.SetupKey(key.data(), bits, nullptr);
    SCOPED_TRACE(bits);
    ExpectCbcMatchesPeer(ours, plain, CryptoCbcFromEncryptedZero<CryptoPP::Twofish>(key, plain));
    ExpectCbcMatchesPeer(ours, plain, BotanCbcFromEncryptedZero("Twofish", key, plain));
  }
}

}  // namespace
}  // namespace quillock
