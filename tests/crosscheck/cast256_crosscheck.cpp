// Agreement of our CAST-256 with Crypto++ and Botan on random keys and blocks.

#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <cryptopp/cast.h>
#include <cryptopp/modes.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "crypto/cast256.h"
#include "crosscheck_support.h"

namespace quillock {
namespace {

// One block both ways through ours and both peers. Crypto++ takes 16 to 32
// bytes, Botan 4 to 32; each gets the key as is where it accepts it and the
// zero-padded 32 bytes otherwise.
void ExpectBlocksAgree(const Bytes& key, std::uint32_t bits, std::mt19937& rng) {
  Cast256 ours;
  ours.SetupKey(key.data(), bits, nullptr);
  Bytes asIs(key.begin(), key.begin() + bits / 8), padded = asIs;
  padded.resize(32, 0);
  const bool whole = bits % 32 == 0;
  const Bytes& cppKey = whole && bits >= 128 ? asIs : padded;
  const Bytes& botanKey = whole && bits >= 32 ? asIs : padded;
  SCOPED_TRACE(testing::Message() << bits << " bits");
  ExpectRandomBlocksAgreeWithPeers<CryptoPP::CAST256>(ours, cppKey, "CAST-256", botanKey, rng);
}

TEST(Cast256Crosscheck, RandomBlocksAgreeForWholeWordKeys) {
  std::mt19937 rng(0xCA57);
  for (std::uint32_t bits : {128u, 160u, 192u, 224u, 256u})
    for (int k = 0; k < 20; ++k) ExpectBlocksAgree(RandomBytes(rng, bits / 8), bits, rng);
}

TEST(Cast256Crosscheck, ShortAndPartWordKeysAgreeWithZeroPadding) {
  std::mt19937 rng(0xCA58);
  for (std::uint32_t bits : {8u, 32u, 64u, 96u, 100u, 132u, 200u, 252u})
    ExpectBlocksAgree(RandomBytes(rng, 32), bits, rng);
}

TEST(Cast256Crosscheck, CbcRunMatchesPeerCbcFromEncryptedZeroVector) {
  std::mt19937 rng(0xCA59);
  for (std::uint32_t bits : {128u, 192u, 256u}) {
    const Bytes key = RandomBytes(rng, bits / 8);
    const Bytes plain = RandomBytes(rng, 5 * 1024);
    Cast256 ours;
    ours.SetupKey(key.data(), bits, nullptr);
    SCOPED_TRACE(bits);
    ExpectCbcMatchesPeer(ours, plain, CryptoCbcFromEncryptedZero<CryptoPP::CAST256>(key, plain));
    ExpectCbcMatchesPeer(ours, plain, BotanCbcFromEncryptedZero("CAST-256", key, plain));
  }
}

}  // namespace
}  // namespace quillock
