#include "crypto/serpent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "block_cipher_checks.h"
#include "engine_names.h"

namespace quillock {
namespace {

std::string EncipherWith(const std::vector<std::uint8_t>& key, std::uint32_t bits,
                         const std::vector<std::uint8_t>& plain) {
  Serpent cipher;
  return EncipherHex(cipher, key, bits, plain);
}

TEST(Serpent, PublishedVectorsBothWaysInAndOutOfPlace) {
  struct Case { const char *key, *plain, *cipher; };
  const Case cases[] = {
      {"FFEEDDCCBBAA99887766554433221100", "1032547698BADCFEEFCDAB8967452301",
       "D5BAA00A4BB9D8A7C981C8DC90D89D92"},
      {"8899AABBCCDDEEFFFFEEDDCCBBAA99887766554433221100", "1032547698BADCFEEFCDAB8967452301",
       "DA860842B720802BF404A4C71034879A"},
      {"00112233445566778899AABBCCDDEEFFFFEEDDCCBBAA99887766554433221100",
       "1032547698BADCFEEFCDAB8967452301", "93DF9A3CAFE387BD999EEBE393A17FCA"},
      {"00000000000000000000000000000000", "00000000000000000000000000000000",
       "3620B17AE6A993D09618B8768266BAE9"},
  };
  Serpent cipher;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto key = FromHex(c.key);
    cipher.SetupKey(key.data(), std::uint32_t(key.size() * 8), nullptr);
    ExpectKnownAnswer(cipher, c.plain, c.cipher);
  }
  EXPECT_TRUE(Serpent::RunSelfCheck());
}

// A short key is the 256-bit key made of its whole bytes, a 1 bit at the
// position equal to its size, and zeros: each size is compared with that key.
TEST(Serpent, ShortKeysArePaddedWithOneBit) {
  std::vector<std::uint8_t> key(32);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(0xA7 ^ (i * 29));
  const auto plain = FromHex("00112233445566778899AABBCCDDEEFF");

  struct Case { std::uint32_t bits; std::size_t wholeBytes; std::uint8_t padByte; };
  const Case cases[] = {
      {4, 0, 0x10},     // no key byte at all: key value 0x10
      {8, 1, 0x01},     // one byte, then bit 8
      {12, 1, 0x10},    // the half byte after it is not read
      {128, 16, 0x01},
      {132, 16, 0x10},  // bits 128..131 zero, bit 132 set
      {192, 24, 0x01},
      {252, 31, 0x10},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> padded(32, 0);
    std::copy_n(key.begin(), c.wholeBytes, padded.begin());
    padded[c.wholeBytes] = c.padByte;
    EXPECT_EQ(EncipherWith(key, c.bits, plain), EncipherWith(padded, 256, plain)) << c.bits;
  }
  // The full-length key gets no padding bit: 4 bits give key value 0x10, an
  // 8-bit key byte 0x10 gives 0x110.
  std::vector<std::uint8_t> byte10(32, 0);
  byte10[0] = 0x10;
  EXPECT_NE(EncipherWith(byte10, 8, plain), EncipherWith(key, 4, plain));
  EXPECT_EQ(EncipherWith(byte10, 256, plain), EncipherWith(key, 4, plain));
}

TEST(Serpent, KeySizeChecks) {
  const std::vector<std::uint8_t> key(33, 0x5A);
  struct Case { std::uint32_t bits; bool accepted; };
  const Case cases[] = {{0, false}, {4, true}, {130, false}, {256, true}, {260, false}};
  for (const auto& c : cases) ExpectKeySizeAccepted<Serpent>(key.data(), c.bits, c.accepted);
}

// Every engine the processor runs must give, block for block, what the
// portable single-block code gives: single blocks, whole vector groups and
// the blocks left over after the last group.
class SerpentEngineTest : public testing::TestWithParam<SerpentEngine> {
 protected:
  void SetUp() override {
    if (GetParam() > Serpent::FastestEngine()) GTEST_SKIP() << "not supported by this processor";
  }
};

TEST_P(SerpentEngineTest, MatchesPortableCode) {
  const auto key = FromHex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
  Serpent reference(SerpentEngine::Scalar), cipher(GetParam());
  ASSERT_EQ(reference.Engine(), SerpentEngine::Scalar);
  ASSERT_EQ(cipher.Engine(), GetParam());
  reference.SetupKey(key.data(), 256, nullptr);
  cipher.SetupKey(key.data(), 256, nullptr);
  for (std::size_t blocks : {1u, 4u, 7u, 8u, 19u, 33u, 64u}) {
    std::vector<std::uint8_t> plain(blocks * 16);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = std::uint8_t(i * 13 + blocks);
    std::vector<std::uint8_t> expected(plain.size()), work = plain;
    for (std::size_t b = 0; b < blocks; ++b)
      reference.EncipherBlock(plain.data() + 16 * b, expected.data() + 16 * b);
    cipher.EncipherBlocks(work.data(), work.data(), blocks);
    EXPECT_EQ(ToHex(work), ToHex(expected)) << blocks;
    std::vector<std::uint8_t> back(plain.size());
    cipher.DecipherBlocks(work.data(), back.data(), blocks);
    EXPECT_EQ(ToHex(back), ToHex(plain)) << blocks;
  }
  std::uint8_t single[16], again[16];
  cipher.EncipherBlock(key.data(), single);
  reference.EncipherBlock(key.data(), again);
  EXPECT_EQ(ToHex(single, 16), ToHex(again, 16));
  cipher.DecipherBlock(key.data(), single);
  reference.DecipherBlock(key.data(), again);
  EXPECT_EQ(ToHex(single, 16), ToHex(again, 16));
}

INSTANTIATE_TEST_SUITE_P(Engines, SerpentEngineTest,
                         testing::Values(SerpentEngine::Scalar, SerpentEngine::Sse2,
                                         SerpentEngine::Avx2),
                         EngineName);

TEST(Serpent, AskingForAMissingEngineGivesTheFastestPresent) {
  Serpent fresh, widest(SerpentEngine::Avx2);
  EXPECT_EQ(fresh.Engine(), Serpent::FastestEngine());
  EXPECT_EQ(widest.Engine(), Serpent::FastestEngine());
}

TEST(Serpent, WipedCipherRefusesBlocks) {
  Serpent cipher;
  ExpectFreshAndWipedRefuse(cipher, FromHex("FFEEDDCCBBAA99887766554433221100"), 128);
}

}  // namespace
}  // namespace quillock
