// RC6 against Crypto++ on random keys and data.

#include <cryptopp/modes.h>
#include <cryptopp/rc6.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "crypto/rc6.h"
#include "crosscheck_support.h"

namespace quillock {
namespace {

// Crypto++ checks for 16, 24 or 32 bytes when keyed the usual way; its
// unchecked keying runs the same schedule for any length, which lets it meet
// ours on every length. Lengths past 176 bytes (44 words) lengthen the key
// mixing; 4 bits hold no whole byte and so meet the empty key.
TEST(RC6Crosscheck, SingleBlocksAgreeWithCryptoPP) {
  std::mt19937 rng(21);
  std::vector<std::size_t> lengths = {0, 1, 3, 4, 5, 16, 24, 32, 175, 176, 177, 255};
  for (int i = 0; i < 20; ++i) lengths.push_back(rng() % 256);
  for (std::size_t keyBytes : lengths) {
    const auto key = RandomBytes(rng, keyBytes ? keyBytes : 1), block = RandomBytes(rng, 16);
    Rc6 ours;
    ours.SetupKey(key.data(), keyBytes ? std::uint32_t(keyBytes * 8) : 4, nullptr);
    CryptoPP::RC6::Encryption peerEnc;
    CryptoPP::RC6::Decryption peerDec;
    peerEnc.UncheckedSetKey(key.data(), unsigned(keyBytes), CryptoPP::g_nullNameValuePairs);
    peerDec.UncheckedSetKey(key.data(), unsigned(keyBytes), CryptoPP::g_nullNameValuePairs);

    ASSERT_TRUE(BlockAgreesWithPeer(ours, CryptoPeer(peerEnc), CryptoPeer(peerDec), block.data()))
        << keyBytes << " key bytes";
  }
}

TEST(RC6Crosscheck, CbcAgreesWithCryptoPP) {
  std::mt19937 rng(22);
  for (std::size_t keyBytes : {16u, 24u, 32u}) {
    const auto key = RandomBytes(rng, keyBytes), plain = RandomBytes(rng, 4096);
    Rc6 ours;
    ours.SetupKey(key.data(), std::uint32_t(keyBytes * 8), nullptr);
    ExpectCbcMatchesPeer(ours, plain, CryptoCbcFromEncryptedZero<CryptoPP::RC6>(key, plain));
  }
}

}  // namespace
}  // namespace quillock
