// MISTY1 against Botan's implementation on random keys and blocks.

#include <botan/block_cipher.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "crypto/misty1.h"
#include "crosscheck_support.h"

namespace quillock {
namespace {

// The peer takes 128-bit keys only; a shorter key of ours is the same key
// padded with zero bytes.
std::vector<std::uint8_t> PeerKey(const std::vector<std::uint8_t>& key) {
  std::vector<std::uint8_t> padded(key);
  padded.resize(16, 0);
  return padded;
}

TEST(Misty1Crosscheck, SingleBlocksBothWays) {
  std::mt19937 rng(1101);
  auto peer = Botan::BlockCipher::create_or_throw("MISTY1");
  for (std::size_t keyBytes : {16u, 8u, 12u}) {
    for (int trial = 0; trial < 200; ++trial) {
      const auto key = RandomBytes(rng, keyBytes);
      const auto block = RandomBytes(rng, 8);
      Misty1 ours;
      ours.SetupKey(key.data(), std::uint32_t(keyBytes * 8), nullptr);
      peer->set_key(PeerKey(key));

      ASSERT_TRUE(BlockAgreesWithPeer(ours, BotanEncipher(*peer), BotanDecipher(*peer), block.data()))
          << "key " << ToHex(key);
    }
  }
}

// Our CBC with its default vector E_k(0), including the trailing partial
// block (XORed with the encryption of the last ciphertext block), rebuilt
// from the peer's single-block encryption.
TEST(Misty1Crosscheck, CbcRunMatchesPeerChaining) {
  std::mt19937 rng(1102);
  auto peer = Botan::BlockCipher::create_or_throw("MISTY1");
  for (std::size_t length : {4096u, 4096u + 5u}) {
    const auto key = RandomBytes(rng, 16);
    const auto plain = RandomBytes(rng, length);
    peer->set_key(key);

    std::vector<std::uint8_t> expected(length);
    std::uint8_t chain[8] = {};
    peer->encrypt(chain);
    std::size_t pos = 0;
    for (; pos + 8 <= length; pos += 8) {
      for (int i = 0; i < 8; ++i) chain[i] ^= plain[pos + i];
      peer->encrypt(chain);
      std::copy(chain, chain + 8, &expected[pos]);
    }
    if (pos < length) {
      peer->encrypt(chain);
      for (std::size_t i = 0; pos + i < length; ++i) expected[pos + i] = plain[pos + i] ^ chain[i];
    }

    Misty1 ours;
    ours.SetupKey(key.data(), 128, nullptr);
    SCOPED_TRACE(length);
    ExpectCbcMatchesPeer(ours, plain, expected);
  }
}

}  // namespace
}  // namespace quillock
