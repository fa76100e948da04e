// MD5, RC4 and Blowfish against OpenSSL and Crypto++ on random keys and data,
// over lengths that reach every path of the word-wise and interleaved code.

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/arc4.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/modes.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

#include "../crypto/test_hex.h"
#include "crypto/blowfish.h"
#include "crypto/md5.h"
#include "crypto/rc4.h"

namespace quillock {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes RandomBytes(std::mt19937& random, std::size_t count) {
  Bytes bytes(count);
  for (auto& b : bytes) b = std::uint8_t(random());
  return bytes;
}

TEST(MD5CrossCheck, PiecewiseInputAgreesWithOpenSsl) {
  std::mt19937 random(515);
  for (const std::size_t length : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 1000u, 8192u, 20011u}) {
    const Bytes data = RandomBytes(random, length);
    std::uint8_t expected[16];
    unsigned int size = 0;
    ASSERT_EQ(EVP_Digest(data.data(), data.size(), expected, &size, EVP_md5(), nullptr), 1);
    TMD5 md5;
    md5.BeginDigest();
    // Pieces of random length, so that whole blocks start at every offset.
    for (std::size_t pos = 0; pos < length;) {
      const std::size_t piece = std::min<std::size_t>(random() % 300, length - pos);
      md5.AddBytes(data.data() + pos, piece);
      pos += piece;
    }
    std::uint8_t ours[16];
    md5.FinishDigest(ours);
    EXPECT_EQ(ToHex(ours, 16), ToHex(expected, 16)) << length;
  }
}

// Each buffer call starts the indices at zero while the permutation carries
// over; the first call of a fresh key is plain RC4.
TEST(RC4CrossCheck, FirstCallIsPlainRc4AndLaterCallsRestartTheIndices) {
  std::mt19937 random(404);
  for (const std::size_t length : {1u, 7u, 8u, 9u, 255u, 256u, 8191u, 8192u}) {
    const Bytes key = RandomBytes(random, 16), data = RandomBytes(random, length);
    TRC4 ours;
    ours.SetupKey(key.data(), 128, nullptr);
    Bytes first(length);
    ours.EncipherBuffer(data.data(), first.data(), length);
    Bytes expected(length);
    CryptoPP::Weak::ARC4 peer(key.data(), key.size());
    peer.ProcessData(expected.data(), data.data(), length);
    ASSERT_EQ(ToHex(first), ToHex(expected)) << length;

    // The second call: the permutation as the first left it, indices from zero.
    std::uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = std::uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
      j = (j + s[i] + key[i % 16]) & 0xFF;
      std::swap(s[i], s[j]);
    }
    for (std::size_t k = 0, i = 0, j = 0; k < length; ++k) {
      i = (i + 1) & 0xFF;
      j = (j + s[i]) & 0xFF;
      std::swap(s[i], s[j]);
    }
    Bytes second(length), model(length);
    ours.EncipherBuffer(data.data(), second.data(), length);
    for (std::size_t k = 0, i = 0, j = 0; k < length; ++k) {
      i = (i + 1) & 0xFF;
      j = (j + s[i]) & 0xFF;
      std::swap(s[i], s[j]);
      model[k] = data[k] ^ s[(s[i] + s[j]) & 0xFF];
    }
    ASSERT_EQ(ToHex(second), ToHex(model)) << length;
  }
}

// CBC from E_k(0), in place and out of place, over whole blocks and a tail.
TEST(BlowfishCrossCheck, CbcBufferAgreesWithCryptoPP) {
  std::mt19937 random(555);
  for (const std::size_t length : {8u, 16u, 24u, 40u, 1024u, 1032u, 8192u, 8195u}) {
    const Bytes key = RandomBytes(random, 16), plain = RandomBytes(random, length);
    TBlowfish cipher;
    cipher.SetupKey(key.data(), 128, nullptr);
    Bytes ours(length);
    cipher.EncipherBuffer(plain.data(), ours.data(), length);

    Bytes iv(8, 0);
    CryptoPP::Blowfish::Encryption(key.data(), key.size()).ProcessBlock(iv.data());
    const std::size_t whole = length / 8 * 8;
    Bytes expected(whole);
    CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption(key.data(), key.size(), iv.data())
        .ProcessData(expected.data(), plain.data(), whole);
    ASSERT_EQ(ToHex(Bytes(ours.begin(), ours.begin() + whole)), ToHex(expected)) << length;

    cipher.RestartChain();
    Bytes back = ours;
    cipher.DecipherBuffer(back.data(), back.data(), length);
    ASSERT_EQ(ToHex(back), ToHex(plain)) << length;
    Bytes peerBack(whole);
    CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Decryption(key.data(), key.size(), iv.data())
        .ProcessData(peerBack.data(), ours.data(), whole);
    ASSERT_EQ(ToHex(peerBack), ToHex(Bytes(plain.begin(), plain.begin() + whole))) << length;
  }
}

}  // namespace
}  // namespace quillock
