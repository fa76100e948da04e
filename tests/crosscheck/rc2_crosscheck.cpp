// RC2 against Crypto++, which lets the effective key length be set to the
// 1024 bits used here. (Botan 2 has no RC2.)

#include <cryptopp/modes.h>
#include <cryptopp/rc2.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "crypto/rc2.h"
#include "crosscheck_support.h"

namespace quillock {
namespace {

constexpr int kEffectiveBits = 1024;

TEST(Rc2Crosscheck, SingleBlocksMatchCryptoppForEveryKeyLength) {
  std::mt19937 rng(6001);
  Rc2 ours;
  for (int trial = 0; trial < 256; ++trial) {
    // Every length from 1 to 128 bytes, and the program's 16 bytes as often.
    const std::size_t keyBytes = trial % 2 ? 16 : std::size_t(trial / 2 + 1);
    const auto key = RandomBytes(rng, keyBytes);
    const auto plain = RandomBytes(rng, 8), cipherText = RandomBytes(rng, 8);
    ours.SetupKey(key.data(), std::uint32_t(keyBytes * 8), nullptr);

    std::uint8_t ourOut[8], peerOut[8];
    ours.EncipherBlock(plain.data(), ourOut);
    CryptoPP::RC2::Encryption(key.data(), keyBytes, kEffectiveBits)
        .ProcessBlock(plain.data(), peerOut);
    ASSERT_EQ(0, std::memcmp(ourOut, peerOut, 8)) << keyBytes << "-byte key";

    ours.DecipherBlock(cipherText.data(), ourOut);
    CryptoPP::RC2::Decryption(key.data(), keyBytes, kEffectiveBits)
        .ProcessBlock(cipherText.data(), peerOut);
    ASSERT_EQ(0, std::memcmp(ourOut, peerOut, 8)) << keyBytes << "-byte key";
  }
}

// A few KiB through the chaining modes: CBC enciphers block by block,
// CBC deciphering and CTR go through the multi-block operations.
TEST(Rc2Crosscheck, CbcAndCtrRunsMatchCryptopp) {
  std::mt19937 rng(6002);
  for (const std::size_t keyBytes : {16, 5, 128}) {
    const auto key = RandomBytes(rng, keyBytes);
    const auto plain = RandomBytes(rng, 8 * 613);  // not a multiple of the blocks done in step
    Rc2 ours;
    ours.SetupKey(key.data(), std::uint32_t(keyBytes * 8), nullptr);
    CryptoPP::RC2::Encryption peer(key.data(), keyBytes, kEffectiveBits);
    std::uint8_t iv[8] = {};
    peer.ProcessBlock(iv);  // our default vector: E(zero block)

    SCOPED_TRACE(testing::Message() << keyBytes << "-byte key");
    Bytes peerCbc(plain.size());
    CryptoPP::CBC_Mode_ExternalCipher::Encryption(peer, iv)
        .ProcessData(peerCbc.data(), plain.data(), plain.size());
    ExpectCbcMatchesPeer(ours, plain, peerCbc);

    std::vector<std::uint8_t> ourCtr(plain.size()), peerCtr(plain.size());
    ours.CipherMode = Chaining::Ctr;
    ours.RestartChain();
    ours.EncipherBuffer(plain.data(), ourCtr.data(), plain.size());
    CryptoPP::CTR_Mode_ExternalCipher::Encryption(peer, iv)
        .ProcessData(peerCtr.data(), plain.data(), plain.size());
    EXPECT_EQ(ourCtr, peerCtr) << keyBytes << "-byte key";
  }
}

}  // namespace
}  // namespace quillock
