// Triple DES against Botan and Crypto++ on random keys and blocks.

#include <botan/block_cipher.h>
#include <cryptopp/des.h>
#include <cryptopp/modes.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "crypto/des.h"
#include "crosscheck_support.h"

namespace quillock {
namespace {

// The three DES keys our keying rules make of a key of the given size.
std::vector<std::uint8_t> ThreeKeyForm(const std::vector<std::uint8_t>& key, std::uint32_t bits) {
  std::vector<std::uint8_t> full(24, 0);
  std::copy_n(key.begin(), bits / 8, full.begin());
  if (bits <= 128) std::copy_n(full.begin(), 8, full.begin() + 16);
  return full;
}

TEST(TripleDesCrosscheck, SingleBlocksMatchBotanAndCryptopp) {
  std::mt19937 rng(3001);
  TripleDes ours;
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t keyBytes = trial % 2 ? 24 : 16;
    const auto key = RandomBytes(rng, keyBytes);
    const auto plain = RandomBytes(rng, 8);
    ours.SetupKey(key.data(), std::uint32_t(keyBytes * 8), nullptr);

    auto botan = Botan::BlockCipher::create("TripleDES");
    botan->set_key(key.data(), key.size());
    std::uint8_t expected[8], ourOut[8], ourBack[8];
    botan->encrypt_n(plain.data(), expected, 1);
    ours.EncipherBlock(plain.data(), ourOut);
    ASSERT_EQ(0, std::memcmp(ourOut, expected, 8)) << "trial " << trial;

    std::uint8_t peerOut[8];
    if (keyBytes == 16)
      CryptoPP::DES_EDE2::Encryption(key.data(), 16).ProcessBlock(plain.data(), peerOut);
    else
      CryptoPP::DES_EDE3::Encryption(key.data(), 24).ProcessBlock(plain.data(), peerOut);
    ASSERT_EQ(0, std::memcmp(ourOut, peerOut, 8)) << "trial " << trial;

    // The other way round: our deciphering of the peer's ciphertext.
    const auto cipherText = RandomBytes(rng, 8);
    botan->decrypt_n(cipherText.data(), expected, 1);
    ours.DecipherBlock(cipherText.data(), ourBack);
    ASSERT_EQ(0, std::memcmp(ourBack, expected, 8)) << "trial " << trial;
  }
}

TEST(TripleDesCrosscheck, EveryKeySizeMatchesItsThreeKeyForm) {
  std::mt19937 rng(3002);
  TripleDes ours;
  for (std::uint32_t bits = 4; bits <= 192; bits += 4) {
    const auto key = RandomBytes(rng, 24);
    const auto plain = RandomBytes(rng, 8);
    ours.SetupKey(key.data(), bits, nullptr);
    const auto full = ThreeKeyForm(key, bits);
    std::uint8_t ourOut[8], peerOut[8];
    ours.EncipherBlock(plain.data(), ourOut);
    CryptoPP::DES_EDE3::Encryption(full.data(), 24).ProcessBlock(plain.data(), peerOut);
    EXPECT_EQ(0, std::memcmp(ourOut, peerOut, 8)) << bits << " bits";
  }
}

// A few KiB through the chaining modes: CBC enciphers block by block,
// CBC deciphering and CTR go through the multi-block operations.
TEST(TripleDesCrosscheck, CbcAndCtrRunsMatchCryptopp) {
  std::mt19937 rng(3003);
  for (const std::uint32_t bits : {128u, 192u}) {
    const auto key = RandomBytes(rng, bits / 8);
    const auto full = ThreeKeyForm(key, bits);
    const auto plain = RandomBytes(rng, 8 * 613);  // not a multiple of the blocks done in step
    TripleDes ours;
    ours.SetupKey(key.data(), bits, nullptr);
    std::uint8_t iv[8] = {};
    CryptoPP::DES_EDE3::Encryption(full.data(), 24).ProcessBlock(iv);  // our default: E(0)

    SCOPED_TRACE(testing::Message() << bits << " bits");
    Bytes peerCbc(plain.size());
    CryptoPP::CBC_Mode<CryptoPP::DES_EDE3>::Encryption(full.data(), 24, iv)
        .ProcessData(peerCbc.data(), plain.data(), plain.size());
    ExpectCbcMatchesPeer(ours, plain, peerCbc);

    std::vector<std::uint8_t> ourCtr(plain.size()), peerCtr(plain.size());
    ours.CipherMode = Chaining::Ctr;
    ours.RestartChain();
    ours.EncipherBuffer(plain.data(), ourCtr.data(), plain.size());
    CryptoPP::CTR_Mode<CryptoPP::DES_EDE3>::Encryption(full.data(), 24, iv)
        .ProcessData(peerCtr.data(), plain.data(), plain.size());
    EXPECT_EQ(ourCtr, peerCtr) << bits << " bits";
  }
}

}  // namespace
}  // namespace quillock
