#include "crypto/rijndael.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "block_cipher_checks.h"
#include "engine_names.h"
#include "test_random.h"

namespace quillock {

namespace {

// Every test here runs once per engine; engines this processor lacks are skipped.
class RijndaelEngineTest : public testing::TestWithParam<RijndaelEngine> {
 protected:
  void SetUp() override {
    if (GetParam() > Rijndael::FastestEngine()) GTEST_SKIP() << "not supported by this processor";
  }
};

TEST_P(RijndaelEngineTest, KnownAnswersBothWaysInAndOutOfPlace) {
  struct Case { std::uint32_t bits; const char *key, *plain, *cipher; };
  const Case cases[] = {
      // The self-check vectors.
      {128, "00010203050607080A0B0C0D0F101112", "506812A45F08C889B97F5980038B8359",
       "D8F532538289EF7D06B506A4FD5BE9C9"},
      {192, "A0A1A2A3A5A6A7A8AAABACADAFB0B1B2B4B5B6B7B9BABBBC", "4F1C769D1E5B0552C7ECA84DEA26A549",
       "F3847210D5391E2360608E5ACB560581"},
      {256, "00010203050607080A0B0C0D0F10111214151617191A1B1C1E1F202123242526",
       "5E25CA78F0DE55802524D38DA3FE4456", "E8B72B4E8BE243438C9FFF1F0E205872"},
      // The standard's worked examples, one per key length.
      {128, "000102030405060708090A0B0C0D0E0F", "00112233445566778899AABBCCDDEEFF",
       "69C4E0D86A7B0430D8CDB78070B4C55A"},
      {192, "000102030405060708090A0B0C0D0E0F1011121314151617", "00112233445566778899AABBCCDDEEFF",
       "DDA97CA4864CDFE06EAF70A0EC0D7191"},
      {256, "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
       "00112233445566778899AABBCCDDEEFF", "8EA2B7CA516745BFEAFC49904B496089"},
  };
  Rijndael cipher(GetParam());
  ASSERT_EQ(cipher.Engine(), GetParam());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const Bytes key = FromHex(c.key);
    cipher.SetupKey(key.data(), c.bits, nullptr);
    ExpectKnownAnswer(cipher, c.plain, c.cipher);
  }
}

std::string ChainHex(Rijndael& cipher) {
  std::uint8_t chain[16];
  cipher.GetChainValue(chain);
  return ToHex(chain, 16);
}

// The hardware engines replace the base's block loops and CBC; each must give
// the bytes the table engine gives through the base's own code, for runs that
// end inside and at the edge of every internal batch, and leave the chaining
// value (and the initial vector) where the base leaves them.
class RijndaelHardwareTest : public RijndaelEngineTest {};

TEST_P(RijndaelHardwareTest, EveryModeMatchesTheTableEngine) {
  std::mt19937 random(20240917);
  const std::size_t lengths[] = {1,   15,  16,  17,   48,   112,  127,  128,  129,          144,
                                 500, 512, 513, 528, 1024, 1040, 1101, 8192, 8192 * 3 + 11};
  for (const std::uint32_t keyBits : {128u, 192u, 256u}) {
    const Bytes key = RandomBytes(random, keyBits / 8);
    Rijndael reference(RijndaelEngine::Tables), fast(GetParam());
    reference.SetupKey(key.data(), keyBits, nullptr);
    fast.SetupKey(key.data(), keyBits, nullptr);
    const std::string initialVector = ChainHex(reference);
    for (const Chaining mode : {Chaining::Cbc, Chaining::Cfb8, Chaining::CfbBlock, Chaining::Ofb, Chaining::Ctr}) {
      reference.CipherMode = fast.CipherMode = mode;
      for (const std::size_t length : lengths) {
        if (mode == Chaining::Cfb8 && length > 600) continue;  // a block per byte: slow, and adds nothing
        SCOPED_TRACE(testing::Message() << keyBits << "-bit key, mode " << static_cast<int>(mode) << ", " << length
                                        << " bytes");
        // Two calls in a row, the second continuing from the chaining value
        // the first left; out of place, then in place.
        const Bytes plain1 = RandomBytes(random, length), plain2 = RandomBytes(random, length);
        Bytes expected1(length), expected2(length), cipher1(length), cipher2 = plain2;
        reference.EncipherBuffer(plain1.data(), expected1.data(), length);
        fast.EncipherBuffer(plain1.data(), cipher1.data(), length);
        ASSERT_EQ(ToHex(cipher1), ToHex(expected1));
        ASSERT_EQ(ChainHex(fast), ChainHex(reference));
        reference.EncipherBuffer(plain2.data(), expected2.data(), length);
        fast.EncipherBuffer(cipher2.data(), cipher2.data(), length);
        ASSERT_EQ(ToHex(cipher2), ToHex(expected2));
        ASSERT_EQ(ChainHex(fast), ChainHex(reference));

        // Back to the initial vector, which the runs above left alone; then
        // deciphering in place, then out of place.
        reference.RestartChain();
        fast.RestartChain();
        ASSERT_EQ(ChainHex(fast), initialVector);
        Bytes back1 = cipher1, back2(length);
        fast.DecipherBuffer(back1.data(), back1.data(), length);
        reference.DecipherBuffer(expected1.data(), expected1.data(), length);
        ASSERT_EQ(ToHex(back1), ToHex(plain1));
        ASSERT_EQ(ChainHex(fast), ChainHex(reference));
        fast.DecipherBuffer(cipher2.data(), back2.data(), length);
        reference.DecipherBuffer(expected2.data(), expected2.data(), length);
        ASSERT_EQ(ToHex(back2), ToHex(plain2));
        ASSERT_EQ(ChainHex(fast), ChainHex(reference));
        reference.RestartChain();
        fast.RestartChain();
      }
    }
  }
}

TEST_P(RijndaelEngineTest, MultiBlockOperationsMatchSingleBlocks) {
  std::mt19937 random(7);
  Rijndael cipher(GetParam());
  for (const std::uint32_t keyBits : {128u, 192u, 256u}) {
    const Bytes key = RandomBytes(random, keyBits / 8);
    cipher.SetupKey(key.data(), keyBits, nullptr);
    for (std::size_t blocks = 0; blocks <= 70; ++blocks) {
      SCOPED_TRACE(testing::Message() << keyBits << "-bit key, " << blocks << " blocks");
      ExpectBlocksMatchSingleBlocks(cipher, RandomBytes(random, blocks * 16));
    }
  }
}

TEST_P(RijndaelEngineTest, RefusesBlocksUntilKeyedAndAfterWipe) {
  Rijndael cipher(GetParam());
  const Bytes key = FromHex("000102030405060708090A0B0C0D0E0F");
  for (const bool keyedBefore : {false, true}) {
    if (keyedBefore) {
      cipher.SetupKey(key.data(), 128, nullptr);
      cipher.Wipe();
    }
    EXPECT_EQ(cipher.Rounds(), 0u);
    ExpectBlockOperationsRefused(cipher);
    // The engines' own CBC must refuse as well.
    std::uint8_t in[64] = {}, out[64];
    std::memset(out, 0x5A, sizeof out);
    ExpectRefused([&] { cipher.EncipherCBC(in, out, 64); }, out, sizeof out);
    ExpectRefused([&] { cipher.DecipherCBC(in, out, 64); }, out, sizeof out);
    ExpectRefused([&] { cipher.EncipherCBC(in, out, 0); }, out, sizeof out);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, RijndaelEngineTest,
                         testing::Values(RijndaelEngine::Tables, RijndaelEngine::AesNi,
                                         RijndaelEngine::Vaes),
                         EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, RijndaelHardwareTest,
                         testing::Values(RijndaelEngine::AesNi, RijndaelEngine::Vaes), EngineName);

TEST(Rijndael, ClassValuesAndSelfCheck) {
  Rijndael cipher;
  EXPECT_EQ(cipher.Id(), 9);
  EXPECT_EQ(cipher.Algorithm(), "Rijndael");
  EXPECT_EQ(cipher.MaxKeySize(), 256);
  EXPECT_EQ(cipher.BlockSize(), 128);
  EXPECT_TRUE(Rijndael::RunSelfCheck());
}

TEST(Rijndael, AskingForAMissingEngineGivesTheFastestPresent) {
  Rijndael cipher(RijndaelEngine::Vaes);
  EXPECT_EQ(cipher.Engine(), Rijndael::FastestEngine());
}

// Whole key bytes are kept, the key length is the shortest of 16, 24 or 32
// bytes that holds them, and the gap is zero.
TEST(Rijndael, KeySizeChoosesLengthAndPadsWithZeros) {
  struct Case { std::uint32_t bits, rounds, paddedBits; };
  const Case cases[] = {
      {4, 10, 128},   {80, 10, 128},  {128, 10, 128}, {132, 10, 128}, {136, 12, 192},
      {160, 12, 192}, {192, 12, 192}, {196, 12, 192}, {200, 14, 256}, {256, 14, 256},
  };
  Bytes key(33);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(0xA5 ^ (i * 37));
  const Bytes block = FromHex("00112233445566778899AABBCCDDEEFF");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    Rijndael cipher, padded;
    cipher.SetupKey(key.data(), c.bits, nullptr);
    EXPECT_EQ(cipher.Rounds(), c.rounds);
    Bytes paddedKey(c.paddedBits / 8, 0);
    std::copy_n(key.begin(), c.bits / 8, paddedKey.begin());
    padded.SetupKey(paddedKey.data(), c.paddedBits, nullptr);
    EXPECT_EQ(EncipherHex(cipher, block), EncipherHex(padded, block));
  }
  // Four bits hold no whole byte: the all-zero 128-bit key.
  Rijndael cipher;
  cipher.SetupKey(key.data(), 4, nullptr);
  std::uint8_t zero[16] = {};
  cipher.EncipherBlock(zero, zero);
  EXPECT_EQ(ToHex(zero, 16), "66E94BD4EF8A2C3B884CFA59CA342B2E");
}

}  // namespace
}  // namespace quillock
