#include "crypto/mars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "block_cipher_checks.h"

namespace quillock {
namespace {

struct Vector {
  std::uint32_t bits;
  const char *key, *plain, *cipher;
};

// The first three are the designers' known answers; the others were worked
// out with a separate, bit-by-bit model of the key schedule and rounds.
const Vector kVectors[] = {
    {128, "3251B3DEDE96C2836B9E063938244C99", "3251B3DEDE96C2836B9E063938244C99",
     "F94512A9B42D034EC4792204D708A69B"},
    {192, "791739A58B04581A93A953A82C10411DD158860838874D95", "6761C42D3E6142D2A84FBFADB383158F",
     "CB340326457F586D54BDD2E0571C19BD"},
    {256, "FBA167983E7AEF22317CE28C02AAE1A3E8E5CC3CEDBEA82A99DBC39AD65E7227",
     "1344ABA4D3C44708A8A72116D4F49384", "DDACA167E36331BE2C1C9F5FE38FA4B8"},
    {128, "00000000000000000000000000000000", "00000000000000000000000000000000",
     "3251B3DEDE96C2836B9E063938244C99"},
    // One multiplication key of this key comes from a word whose bits 22 to 31
    // are zero, so its bit 31 is flipped; leaving bit 31 alone would give
    // 491FFAE9030F92FB70DC1F99A51E848A.
    {128, "531D964908E2AE47E200925FB8DE14D1", "00000000000000000000000000000000",
     "323464DE5D6941EBA436ADAEDA930363"},
    {32, "E7EEE761", "5EF35F30E49B482E15CAE75007201E12", "63A234F65A377F4A68C96A23CF097CA9"},
    {96, "617B0FEDA7E1647796FF022B", "EA8ED02A82A175930F2337CD3794C522",
     "109F4B7DB3D71CF4DEF797283384759D"},
    {160, "08006D6B1AF0C0CBD625658AAC2C9FAA07D13C44", "7E33051EEEF95A60E56143D6C43BCAD7",
     "A76506DB55099AA21AEE2C91BF65DBB6"},
    {1248,
     "6C008A9B0A6B5FC933154A6DE28404A897C525262E6A7C07BCBEE841F745C55D4E9F747F615164C6F728D718"
     "353713827AC883D7FB9659234074F5258F6C68082389D2E47F1E175A90BC432FB946E6A9471109F3B79F110A"
     "26F6229FA3452526E7BC1642AEB42BF227D50FFF07C3C20624292E3B83D5A9C6EAE1EC2A0F9E2CF60B7539FE"
     "F88205BC9A496756AFE2FF7BA7CF8065DC666DC470A26B45",
     "44FEB314208D5639E6F18C6DD3C3FCA1", "ED6ACF7C773B2887CBA462B89160173A"},
};

TEST(Mars, KnownAnswersBothWaysInAndOutOfPlace) {
  Mars cipher;
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.key);
    const auto key = FromHex(v.key);
    cipher.SetupKey(key.data(), v.bits, nullptr);
    ExpectKnownAnswer(cipher, v.plain, v.cipher);
  }
  EXPECT_TRUE(Mars::RunSelfCheck());
}

// The rule exactly as stated, one bit at a time, to hold the word-wide
// version to.
std::uint32_t MaskBitByBit(std::uint32_t w) {
  auto bit = [w](int i) { return i < 0 || i > 31 ? 0u : (w >> i) & 1; };
  std::uint32_t runs = 0;
  for (int s = 0; s <= 22; ++s) {
    const std::uint32_t ten = (w >> s) & 0x3FF;
    if (ten == 0 || ten == 0x3FF) runs |= 0x3FFu << s;
  }
  std::uint32_t m = 0;
  for (int i = 2; i < 32; ++i)
    if ((runs >> i & 1) && bit(i - 1) == bit(i) && bit(i + 1) == bit(i)) m |= 1u << i;
  return m;
}

TEST(Mars, MultiplierMask) {
  struct Case { std::uint32_t w, mask; };
  const Case cases[] = {
      {0x003FFFFF, 0xFF9FFFFC},  // zeros in bits 22..31: bit 31 stays in the mask
      {0x00200003, 0xFF8FFFF8},  // the same with a run of exactly ten zeros on top
      {0x00000003, 0xFFFFFFF8},
      {0xFFFFFFFF, 0x7FFFFFFC},  // a run of ones reaching bit 31 loses it
      {0xFFC00003, 0x7F9FFFF8},
      {0x801FFC03, 0x3FCFF800},  // runs inside the word lose both ends
      {0x0007FC03, 0xFFF00000},  // nine ones are not a run
      {0x5555555F, 0x00000000},
  };
  for (const auto& c : cases) EXPECT_EQ(MarsMultiplierMask(c.w), c.mask) << std::hex << c.w;

  // Words assembled from runs of random length, so that long runs are common.
  std::mt19937 rng(2024);
  for (int n = 0; n < 20000; ++n) {
    std::uint32_t w = 0;
    std::uint32_t value = rng() & 1;
    for (int pos = 0; pos < 32; value ^= 1) {
      const int length = 1 + int(rng() % 14);
      for (int i = 0; i < length && pos < 32; ++i, ++pos) w |= value << pos;
    }
    ASSERT_EQ(MarsMultiplierMask(w), MaskBitByBit(w)) << std::hex << w;
  }
}

TEST(Mars, KeySizes) {
  std::vector<std::uint8_t> key(160);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(0x5A + 7 * i);
  const std::uint8_t block[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

  Mars reference;
  reference.SetupKey(key.data(), 128, nullptr);
  const std::string expected = EncipherHex(reference, block);

  enum Outcome { kRefused, kSameAs128, kOther };
  struct Case { std::uint32_t bits; Outcome outcome; };
  const Case cases[] = {
      {0, kRefused},      {4, kRefused},    {28, kRefused},  // no whole key word
      {32, kOther},       {132, kSameAs128}, {136, kSameAs128}, {156, kSameAs128},
      {160, kOther},      {1248, kOther},   {1252, kRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    Mars cipher;
    if (c.outcome == kRefused) {
      ExpectKeySizeRefused(cipher, key.data(), c.bits);
      continue;
    }
    cipher.SetupKey(key.data(), c.bits, nullptr);
    if (c.outcome == kSameAs128)
      EXPECT_EQ(EncipherHex(cipher, block), expected);
    else
      EXPECT_NE(EncipherHex(cipher, block), expected);
  }
}

TEST(Mars, ManyBlocksMatchOneAtATime) {
  const auto key = FromHex("00112233445566778899AABBCCDDEEFF");
  Mars cipher;
  cipher.SetupKey(key.data(), 128, nullptr);
  std::vector<std::uint8_t> data(16 * 7);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 13 + 1);
  for (std::size_t blocks = 1; blocks <= 7; ++blocks) {
    SCOPED_TRACE(blocks);
    ExpectBlocksMatchSingleBlocks(cipher, Bytes(data.begin(), data.begin() + 16 * blocks));
  }
}

TEST(Mars, WipedCipherRefusesBlocks) {
  Mars cipher;
  ExpectFreshAndWipedRefuse(cipher, FromHex("00112233445566778899AABBCCDDEEFF"), 128);
}

}  // namespace
}  // namespace quillock
