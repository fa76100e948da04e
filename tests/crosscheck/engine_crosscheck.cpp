// MD5, RC4 and Blowfish against established libraries on random inputs.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/arc4.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/md5.h>
#include <cryptopp/modes.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

#include "crypto/blowfish.h"
#include "crosscheck_support.h"
#include "crypto/md5.h"
#include "crypto/rc4.h"

namespace quillock {
namespace {

// The fixed seed makes each run draw the same inputs, so the round number printed on a failure is
// enough to reproduce it. Piece lengths come from the same generator as the data, so changing how
// they are drawn changes the messages of all later rounds.
TEST(EngineCrossCheck, MD5MatchesOpenSSLAndCryptoPP) {
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    // Lengths run from 0 to 2999. At 0 the loop below adds nothing, and the digest of the empty
    // message is compared.
    const Bytes data = RandomBytes(random, random() % 3000);
    std::uint8_t ours[16], openssl[16], cryptopp[16];
    Md5 md5;
    md5.BeginDigest();
    // Fed in uneven pieces, as a caller might.
    for (std::size_t pos = 0; pos < data.size();) {
      // The + 1 keeps a piece from being empty, so the loop always advances; the minimum cuts the
      // last one to what is left. With 250 bytes and draws of 180 and 120, the pieces are 180 and
      // 70.
      const std::size_t n = std::min<std::size_t>(random() % 200 + 1, data.size() - pos);
      md5.AddBytes(data.data() + pos, n);
      pos += n;
    }
    md5.FinishDigest(ours);
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), openssl, &length, EVP_md5(), nullptr);
    CryptoPP::Weak::MD5().CalculateDigest(cryptopp, data.data(), data.size());
    ASSERT_EQ(Bytes(ours, ours + 16), Bytes(openssl, openssl + 16)) << round;
    ASSERT_EQ(Bytes(ours, ours + 16), Bytes(cryptopp, cryptopp + 16)) << round;
  }
}

TEST(EngineCrossCheck, RC4InOneCallIsStandardRC4) {
  std::mt19937 random(12);
  for (int round = 0; round < 100; ++round) {
    // 1 to 256 bytes, the key lengths RC4 can use; SetupKey takes the length in bits, so up to
    // 2048.
    const Bytes key = RandomBytes(random, random() % 256 + 1);
    const Bytes data = RandomBytes(random, random() % 20000);
    Bytes ours(data.size()), theirs(data.size());
    Rc4 rc4;
    rc4.SetupKey(key.data(), std::uint32_t(key.size() * 8), nullptr);
    rc4.EncipherBuffer(data.data(), ours.data(), data.size());
    CryptoPP::Weak::ARC4 peer(key.data(), key.size());
    peer.ProcessData(theirs.data(), data.data(), data.size());
    ASSERT_EQ(ours, theirs) << round;
  }
}

TEST(EngineCrossCheck, BlowfishBlocksAndCBCMatchCryptoPP) {
  std::mt19937 random(13);
  for (int round = 0; round < 100; ++round) {
    const Bytes key = RandomBytes(random, random() % 53 + 4);  // the peer takes 4 to 56 bytes
    Blowfish ours;
    ours.SetupKey(key.data(), std::uint32_t(key.size() * 8), nullptr);
    CryptoPP::Blowfish::Encryption encryptor(key.data(), key.size());
    CryptoPP::Blowfish::Decryption decryptor(key.data(), key.size());
    const Bytes block = RandomBytes(random, 8);
    std::uint8_t a[8], b[8];
    ours.EncipherBlock(block.data(), a);
    encryptor.ProcessBlock(block.data(), b);
    ASSERT_EQ(Bytes(a, a + 8), Bytes(b, b + 8)) << round;
    // Deciphers the random block itself, not the ciphertext in a, so this direction is held to the
    // peer independently of enciphering.
    ours.DecipherBlock(block.data(), a);
    decryptor.ProcessBlock(block.data(), b);
    ASSERT_EQ(Bytes(a, a + 8), Bytes(b, b + 8)) << round;

    // Whole blocks in CBC from our default vector, E(0), in both directions.
    const Bytes data = RandomBytes(random, 8 * (random() % 600 + 1));
    std::uint8_t iv[8] = {};
    // Enciphers the zero block in place, leaving E(0) in iv.
    encryptor.ProcessBlock(iv);
    Bytes mine(data.size()), peer(data.size());
    ours.EncipherCBC(data.data(), mine.data(), data.size());
    CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption cbc(key.data(), key.size(), iv);
    cbc.ProcessData(peer.data(), data.data(), data.size());
    ASSERT_EQ(mine, peer) << round;
    // Enciphering has moved the chain on to the last ciphertext block; deciphering must start from
    // E(0) again, or the first block would come out wrong.
    ours.RestartChain();
    ours.DecipherCBC(peer.data(), mine.data(), peer.size());
    ASSERT_EQ(mine, data) << round;
  }
}

}  // namespace
}  // namespace quillock
