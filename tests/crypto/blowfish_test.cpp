/*
 * Holds Blowfish first to fixed answers and then to itself. The known answers pin down the
 * one-block operations, which then serve as the yardstick for runs of blocks, while the portable
 * engine is the yardstick for CBC in the others. SetupKey takes a pointer to bytes but a size in
 * bits, so the two must be kept in step by hand.
 */
#include "crypto/blowfish.h"

#include <gtest/gtest.h>

#include "block_cipher_checks.h"
#include "engine_names.h"

namespace quillock {
namespace {

TEST(Blowfish, PublishedVectorsBothWaysInAndOutOfPlace) {
  struct Case { const char *key, *plain, *cipher; };
  const Case cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
  };
  Blowfish cipher;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto key = FromHex(c.key);
    cipher.SetupKey(key.data(), 64, nullptr);
    ExpectKnownAnswer(cipher, c.plain, c.cipher);
  }
  EXPECT_TRUE(Blowfish::RunSelfCheck());
}

TEST(Blowfish, KeySizes) {
  // 57 bytes are 456 bits, so even the refused size has real bytes behind it; the accepted 448
  // bits use the first 56.
  const std::vector<std::uint8_t> key(57, 0x5A);
  Blowfish cipher;
  EXPECT_NO_THROW(cipher.SetupKey(key.data(), 448, nullptr));
  ExpectKeySizeRefused(cipher, key.data(), 456);
}

TEST(Blowfish, KeyBytesAreUsedCyclically) {
  const auto key16 = FromHex("00112233445566778899AABBCCDDEEFF");
  std::vector<std::uint8_t> key48;
  // Three copies of 16 bytes make 384 bits. Read cyclically, both keys give the same byte
  // sequence: byte 20 of the long key is byte 4 of the short one.
  for (int i = 0; i < 3; ++i) key48.insert(key48.end(), key16.begin(), key16.end());
  Blowfish a, b;
  a.SetupKey(key16.data(), 128, nullptr);
  b.SetupKey(key48.data(), 384, nullptr);
  const std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(EncipherHex(a, block), EncipherHex(b, block));
}

// Encryption runs two blocks per pass and decryption four: every count up to
// two groups and a remainder must match the one-block operations.
TEST(Blowfish, MultiBlockOperationsMatchSingleBlocks) {
  Blowfish cipher;
  const auto key = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
  cipher.SetupKey(key.data(), 128, nullptr);
  for (std::size_t blocks = 0; blocks <= 9; ++blocks) {
    SCOPED_TRACE(blocks);
    std::vector<std::uint8_t> data(blocks * 8);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 11 + blocks);
    ExpectBlocksMatchSingleBlocks(cipher, data);
  }
}

// The engines differ only in how CBC encryption, the one chain of dependent
// blocks, reaches its table indices; each must give the portable bytes,
// across calls and with a trailing partial block.
class BlowfishEngineTest : public testing::TestWithParam<BlowfishEngine> {
 protected:
  void SetUp() override {
    // Relies on the enumerators standing in rising order, so a new engine must be placed
    // accordingly. Skipping in SetUp also keeps the test body from running.
    if (GetParam() > Blowfish::FastestEngine()) GTEST_SKIP() << "not supported by this processor";
  }
};

TEST_P(BlowfishEngineTest, CbcMatchesPortableCode) {
  const auto key = FromHex("00112233445566778899AABBCCDDEEFF0011223344");
  Blowfish reference(BlowfishEngine::Portable), cipher(GetParam());
  // If the constructor fell back to another engine, the comparison below could pass without
  // proving anything about the one asked for.
  ASSERT_EQ(cipher.Engine(), GetParam());
  reference.SetupKey(key.data(), 168, nullptr);
  cipher.SetupKey(key.data(), 168, nullptr);
  // 61 bytes are seven blocks and five bytes over. Keys are set once, before the loop, so whatever
  // state that call leaves is carried into the 1024-byte one, in both ciphers alike.
  for (std::size_t size : {8u, 61u, 1024u, 8192u}) {
    std::vector<std::uint8_t> plain(size);
    for (std::size_t i = 0; i < size; ++i) plain[i] = std::uint8_t(i * 7 + size);
    std::vector<std::uint8_t> expected(size), work = plain;
    reference.EncipherCBC(plain.data(), expected.data(), size);
    cipher.EncipherCBC(work.data(), work.data(), size);
    EXPECT_EQ(ToHex(work), ToHex(expected)) << size;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, BlowfishEngineTest,
                         testing::Values(BlowfishEngine::Portable, BlowfishEngine::Bmi1), EngineName);

TEST(Blowfish, WipedCipherRefusesBlocks) {
  Blowfish cipher;
  ExpectFreshAndWipedRefuse(cipher, FromHex("0123456789ABCDEF"), 64);
}

}  // namespace
}  // namespace quillock
