#include "crypto/misty1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "crypto/errors.h"
#include "test_hex.h"

namespace quillock {
namespace {

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";

TEST(Misty1, PublishedVectorsBothWaysInAndOutOfPlace) {
  struct Case { const char *plain, *cipher; };
  const Case cases[] = {
      {"0123456789ABCDEF", "8B1DA5F56AB3D07C"},
      {"FEDCBA9876543210", "04B68240B13BE95D"},
  };
  const auto key = FromHex(kKey);
  TMisty1 cipher;
  cipher.SetupKey(key.data(), 128, nullptr);
  for (const auto& c : cases) {
    const auto plain = FromHex(c.plain);
    std::uint8_t out[8], back[8];
    cipher.EncipherBlock(plain.data(), out);
    EXPECT_EQ(ToHex(out, 8), c.cipher);
    cipher.DecipherBlock(out, back);
    EXPECT_EQ(ToHex(back, 8), c.plain);

    std::uint8_t block[8];
    std::copy(plain.begin(), plain.end(), block);
    cipher.EncipherBlock(block, block);
    EXPECT_EQ(ToHex(block, 8), c.cipher);
    cipher.DecipherBlock(block, block);
    EXPECT_EQ(ToHex(block, 8), c.plain);
  }
  EXPECT_TRUE(TMisty1::RunSelfCheck());
}

// Short keys are padded with zero bytes to 128 bits; sizes are checked in bits.
TEST(Misty1, KeySizes) {
  struct Case {
    std::uint32_t bits;
    bool accepted;
    const char* sameAsKey;  // the 128-bit key it must behave like
  };
  const Case cases[] = {
      {0, false, nullptr},
      {4, true, "00000000000000000000000000000000"},  // no whole byte: the all-zero key
      {64, true, "00112233445566770000000000000000"},
      {124, true, "00112233445566778899AABBCCDDEE00"},
      {128, true, kKey},
      {130, false, nullptr},
      {132, false, nullptr},
      {136, false, nullptr},
  };
  const auto key = FromHex("00112233445566778899AABBCCDDEEFF11");
  const auto plain = FromHex("0123456789ABCDEF");
  for (const auto& c : cases) {
    TMisty1 cipher;
    if (!c.accepted) {
      try {
        cipher.SetupKey(key.data(), c.bits, nullptr);
        ADD_FAILURE() << c.bits << " bits accepted";
      } catch (const ECipherError& e) {
        EXPECT_STREQ(e.what(), "Invalid key size") << c.bits;
      }
      EXPECT_FALSE(cipher.Initialized()) << c.bits;
      continue;
    }
    TMisty1 reference;
    const auto padded = FromHex(c.sameAsKey);
    cipher.SetupKey(key.data(), c.bits, nullptr);
    reference.SetupKey(padded.data(), 128, nullptr);
    std::uint8_t a[8], b[8];
    cipher.EncipherBlock(plain.data(), a);
    reference.EncipherBlock(plain.data(), b);
    EXPECT_EQ(ToHex(a, 8), ToHex(b, 8)) << c.bits;
  }
}

// The multi-block operations must agree with one block at a time, whatever
// the count (also counts that are not a multiple of the interleave, in place).
TEST(Misty1, ManyBlocksMatchSingleBlocks) {
  std::mt19937 rng(11);
  std::vector<std::uint8_t> key(16), data(8 * 37);
  for (auto& b : key) b = std::uint8_t(rng());
  for (auto& b : data) b = std::uint8_t(rng());
  TMisty1 cipher;
  cipher.SetupKey(key.data(), 128, nullptr);
  for (std::size_t blocks : {1u, 2u, 3u, 4u, 5u, 8u, 37u}) {
    std::vector<std::uint8_t> expected(data.begin(), data.begin() + 8 * blocks);
    for (std::size_t i = 0; i < blocks; ++i) cipher.EncipherBlock(&expected[8 * i], &expected[8 * i]);
    std::vector<std::uint8_t> work(data.begin(), data.begin() + 8 * blocks);
    cipher.EncipherBlocks(work.data(), work.data(), blocks);
    EXPECT_EQ(work, expected) << blocks;
    std::vector<std::uint8_t> back(8 * blocks);
    cipher.DecipherBlocks(work.data(), back.data(), blocks);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin())) << blocks;
    cipher.DecipherBlocks(work.data(), work.data(), blocks);
    EXPECT_TRUE(std::equal(work.begin(), work.end(), data.begin())) << blocks;
  }
}

TEST(Misty1, WipedCipherRefusesBlocks) {
  TMisty1 cipher;
  const auto key = FromHex(kKey);
  std::uint8_t block[8] = {};
  for (bool keyFirst : {false, true}) {
    if (keyFirst) {
      cipher.SetupKey(key.data(), 128, nullptr);
      cipher.Wipe();
    }
    for (int op = 0; op < 2; ++op) {
      try {
        op == 0 ? cipher.EncipherBlock(block, block) : cipher.DecipherBlock(block, block);
        ADD_FAILURE() << "block operation ran un-keyed";
      } catch (const EBlockCipherError& e) {
        EXPECT_STREQ(e.what(), "Cipher not initialized");
      }
    }
  }
}

TEST(Misty1, ClassValues) {
  TMisty1 cipher;
  EXPECT_EQ(cipher.Id(), 11);
  EXPECT_EQ(cipher.Algorithm(), "Misty1");
  EXPECT_EQ(cipher.MaxKeySize(), 128);
  EXPECT_EQ(cipher.BlockSize(), 64);
}

}  // namespace
}  // namespace quillock
