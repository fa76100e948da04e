// Serpent against Crypto++ and Botan on random keys and data.

#include <botan/block_cipher.h>
#include <cryptopp/modes.h>
#include <cryptopp/serpent.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "crypto/serpent.h"
#include "crosscheck_support.h"

namespace quillock {
namespace {

// Crypto++ checks for 16, 24 or 32 bytes when keyed the usual way; its
// unchecked keying pads any shorter byte length as the algorithm does.
TEST(SerpentCrosscheck, SingleBlocksAgreeWithCryptoPPForEveryByteLength) {
  std::mt19937 rng(11);
  for (std::size_t keyBytes = 1; keyBytes <= 32; ++keyBytes) {
    for (int trial = 0; trial < 8; ++trial) {
      const auto key = RandomBytes(rng, keyBytes), block = RandomBytes(rng, 16);
      Serpent ours;
      ours.SetupKey(key.data(), std::uint32_t(keyBytes * 8), nullptr);
      CryptoPP::Serpent::Encryption peerEnc;
      CryptoPP::Serpent::Decryption peerDec;
      peerEnc.UncheckedSetKey(key.data(), unsigned(keyBytes), CryptoPP::g_nullNameValuePairs);
      peerDec.UncheckedSetKey(key.data(), unsigned(keyBytes), CryptoPP::g_nullNameValuePairs);

      ASSERT_TRUE(BlockAgreesWithPeer(ours, CryptoPeer(peerEnc), CryptoPeer(peerDec), block.data()))
          << "key " << ToHex(key);
    }
  }
}

// Botan takes 128-, 192- and 256-bit keys; its multi-block calls meet ours,
// which run on the widest path the processor has.
TEST(SerpentCrosscheck, ManyBlocksAgreeWithBotan) {
  std::mt19937 rng(12);
  auto peer = Botan::BlockCipher::create("Serpent");
  ASSERT_TRUE(peer);
  for (std::size_t keyBytes : {16u, 24u, 32u}) {
    for (int trial = 0; trial < 4; ++trial) {
      const auto key = RandomBytes(rng, keyBytes), data = RandomBytes(rng, 16 * 37);
      Serpent ours;
      ours.SetupKey(key.data(), std::uint32_t(keyBytes * 8), nullptr);
      peer->set_key(key.data(), key.size());

      std::vector<std::uint8_t> a(data.size()), b(data.size());
      ours.EncipherBlocks(data.data(), a.data(), 37);
      peer->encrypt_n(data.data(), b.data(), 37);
      ASSERT_EQ(ToHex(a), ToHex(b));
      ours.DecipherBlocks(data.data(), a.data(), 37);
      peer->decrypt_n(data.data(), b.data(), 37);
      ASSERT_EQ(ToHex(a), ToHex(b));
    }
  }
}

TEST(SerpentCrosscheck, CbcAgreesWithCryptoPP) {
  std::mt19937 rng(13);
  for (std::size_t keyBytes : {16u, 24u, 32u}) {
    const auto key = RandomBytes(rng, keyBytes), plain = RandomBytes(rng, 4096);
    Serpent ours;
    ours.SetupKey(key.data(), std::uint32_t(keyBytes * 8), nullptr);
    ExpectCbcMatchesPeer(ours, plain, CryptoCbcFromEncryptedZero<CryptoPP::Serpent>(key, plain));
  }
}

}  // namespace
}  // namespace quillock
