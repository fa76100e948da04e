// Rijndael against OpenSSL and Crypto++ on random keys and data, once per
// engine this processor has.

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crosscheck_support.h"
#include "crypto/rijndael.h"
#include "../crypto/engine_names.h"

namespace quillock {

namespace {

// Holds the library's Rijndael to two independent implementations, with each test run once per
// engine value. The fixture skips engines the processor lacks before a test body can construct a
// cipher for them. One test compares single blocks in both directions. The other compares a whole
// CBC buffer, rebuilding the expected bytes from OpenSSL's CBC and ECB passes and checking the
// whole blocks again with Crypto++. Generators have fixed seeds, so a failing key comes up again
// on the next run.
const EVP_CIPHER* OpenSslCipher(std::size_t keyBytes, bool cbc) {
  switch (keyBytes) {
    case 16: return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24: return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    // Lengths other than 16 and 24 land here, and OpenSSL then reads 32 key bytes, so a key must
    // be 16, 24 or 32 bytes long.
    default: return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
  }
}

// One unpadded OpenSSL pass over whole blocks; iv is ignored in ECB.
Bytes OpenSsl(bool cbc, bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& data) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                       &EVP_CIPHER_CTX_free);
  // One spare block, because an update may write up to a block more than its input; the final
  // resize trims the buffer to what was really produced.
  Bytes out(data.size() + 16);
  int length = 0, last = 0;
  EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), OpenSslCipher(key.size(), cbc), nullptr, key.data(),
                              cbc ? iv.data() : nullptr, encrypt ? 1 : 0), 1);
  // With padding left on, enciphering 16 bytes would give 32, and deciphering would try to strip
  // padding that is not there. With it off, the final call fails on a partial block, so data must
  // be a multiple of 16 bytes.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &length, data.data(), int(data.size())), 1);
  EXPECT_EQ(EVP_CipherFinal_ex(ctx.get(), out.data() + length, &last), 1);
  out.resize(std::size_t(length + last));
  return out;
}

class RijndaelCrossCheck : public testing::TestWithParam<RijndaelEngine> {
 protected:
  void SetUp() override {
    // Relies on the enumerators being ordered so that a greater one demands more of the processor.
    if (GetParam() > Rijndael::FastestEngine()) GTEST_SKIP() << "not supported by this processor";
  }
};

TEST_P(RijndaelCrossCheck, SingleBlocksAgreeWithOpenSslAndCryptoPP) {
  std::mt19937 random(1197);
  // One object is rekeyed for all 600 keys, so anything left over from an earlier key would show
  // as a mismatch.
  Rijndael cipher(GetParam());
  for (const std::size_t keyBytes : {16u, 24u, 32u}) {
    for (int trial = 0; trial < 200; ++trial) {
      const Bytes key = RandomBytes(random, keyBytes), block = RandomBytes(random, 16);
      SCOPED_TRACE(ToHex(key));
      cipher.SetupKey(key.data(), std::uint32_t(keyBytes * 8), nullptr);
      Bytes ours(16), back(16);
      cipher.EncipherBlock(block.data(), ours.data());
      // Deciphers the random block itself, not the ciphertext just made, so an error shared by
      // both directions cannot cancel out.
      cipher.DecipherBlock(block.data(), back.data());

      ASSERT_EQ(ToHex(ours), ToHex(OpenSsl(false, true, key, {}, block)));
      ASSERT_EQ(ToHex(back), ToHex(OpenSsl(false, false, key, {}, block)));

      Bytes peer(16), peerBack(16);
      CryptoPP::AES::Encryption(key.data(), keyBytes).ProcessBlock(block.data(), peer.data());
      CryptoPP::AES::Decryption(key.data(), keyBytes).ProcessBlock(block.data(), peerBack.data());
      ASSERT_EQ(ToHex(ours), ToHex(peer));
      ASSERT_EQ(ToHex(back), ToHex(peerBack));
    }
  }
}

// Our CBC starts from E_k(0) and ends a partial block with E_k(last ciphertext
// block); the peers' CBC covers the whole blocks and their ECB the tail.
TEST_P(RijndaelCrossCheck, CbcBufferAgreesWithOpenSslAndCryptoPP) {
  std::mt19937 random(4242);
  for (const std::size_t keyBytes : {16u, 24u, 32u}) {
    // 4096 is exactly 256 blocks; 5007 is 312 blocks (4992 bytes) and a tail of 15.
    for (const std::size_t length : {std::size_t(4096), std::size_t(5000 + 7)}) {
      SCOPED_TRACE(testing::Message() << keyBytes * 8 << "-bit key, " << length << " bytes");
      const Bytes key = RandomBytes(random, keyBytes), plain = RandomBytes(random, length);
      Rijndael cipher(GetParam());
      cipher.SetupKey(key.data(), std::uint32_t(keyBytes * 8), nullptr);
      Bytes ours(length);
      cipher.EncipherBuffer(plain.data(), ours.data(), length);

      const std::size_t whole = length / 16 * 16;
      const Bytes iv = OpenSsl(false, true, key, {}, Bytes(16, 0));
      Bytes expected = OpenSsl(true, true, key, iv, Bytes(plain.begin(), plain.begin() + whole));
      if (whole < length) {
        // For 5007 bytes, the last ciphertext block, bytes 4976 to 4991, is enciphered once more
        // and 15 of the 16 resulting bytes are XORed onto the tail.
        const Bytes stream =
            OpenSsl(false, true, key, {}, Bytes(expected.end() - 16, expected.end()));
        for (std::size_t i = whole; i < length; ++i) expected.push_back(plain[i] ^ stream[i - whole]);
      }
      ASSERT_EQ(ToHex(ours), ToHex(expected));

      Bytes peer(whole);
      CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption cbc(key.data(), keyBytes, iv.data());
      cbc.ProcessData(peer.data(), plain.data(), whole);
      ASSERT_EQ(ToHex(Bytes(ours.begin(), ours.begin() + whole)), ToHex(peer));

      // And back: the whole blocks through the peers' CBC decryption.
      cipher.RestartChain();
      Bytes back(length);
      // Takes the full length, so the tail is checked here; OpenSSL below gets only the whole
      // blocks.
      cipher.DecipherBuffer(ours.data(), back.data(), length);
      ASSERT_EQ(ToHex(back), ToHex(plain));
      const Bytes peerBack =
          OpenSsl(true, false, key, iv, Bytes(ours.begin(), ours.begin() + whole));
      ASSERT_EQ(ToHex(peerBack), ToHex(Bytes(plain.begin(), plain.begin() + whole)));
    }
  }
}

// Engines above the processor's fastest are still listed, and report as skipped.
INSTANTIATE_TEST_SUITE_P(Engines, RijndaelCrossCheck,
                         testing::Values(RijndaelEngine::Tables, RijndaelEngine::AesNi,
                                         RijndaelEngine::Vaes),
                         EngineName);

}  // namespace
}  // namespace quillock
