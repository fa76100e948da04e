#include "crypto/ice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "crypto/errors.h"
#include "test_hex.h"

namespace quillock {
namespace {

constexpr const char* kKey = "DEADBEEF01234567";
constexpr const char* kPlain = "FEDCBA9876543210";
constexpr const char* kCipher = "7D6EF1EF30D47A96";

// Placed first so that, in a normal run, these threads race to build the
// shared S-boxes.
TEST(Ice, FirstConstructionFromSeveralThreadsAgrees) {
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&result] {
      TIce cipher;
      const auto key = FromHex(kKey), plain = FromHex(kPlain);
      cipher.SetupKey(key.data(), 64, nullptr);
      std::uint8_t out[8];
      cipher.EncipherBlock(plain.data(), out);
      result = ToHex(out, 8);
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_EQ(result, kCipher);
}

TEST(Ice, PublishedLevelOneVectorBothWaysInAndOutOfPlace) {
  const auto key = FromHex(kKey), plain = FromHex(kPlain);
  TIce cipher;
  cipher.SetupKey(key.data(), 64, nullptr);

  std::uint8_t out[8], back[8];
  cipher.EncipherBlock(plain.data(), out);
  EXPECT_EQ(ToHex(out, 8), kCipher);
  cipher.DecipherBlock(out, back);
  EXPECT_EQ(ToHex(back, 8), kPlain);

  std::uint8_t block[8];
  std::copy(plain.begin(), plain.end(), block);
  cipher.EncipherBlock(block, block);
  EXPECT_EQ(ToHex(block, 8), kCipher);
  cipher.DecipherBlock(block, block);
  EXPECT_EQ(ToHex(block, 8), kPlain);

  EXPECT_TRUE(TIce::RunSelfCheck());
}

TEST(Ice, InstancesShareOneSetOfSBoxes) {
  const auto* tables = &IceSBoxes();
  TIce first, second;
  EXPECT_EQ(&IceSBoxes(), tables);

  const auto key = FromHex(kKey), plain = FromHex(kPlain);
  first.SetupKey(key.data(), 64, nullptr);
  second.SetupKey(key.data(), 64, nullptr);
  std::uint8_t a[8], b[8];
  first.EncipherBlock(plain.data(), a);
  second.EncipherBlock(plain.data(), b);
  EXPECT_EQ(ToHex(a, 8), ToHex(b, 8));
}

// Short keys are padded with zero bytes to 64 bits; sizes are checked in bits.
TEST(Ice, KeySizes) {
  struct Case {
    std::uint32_t bits;
    bool accepted;
    const char* sameAsKey;  // the 64-bit key it must behave like
  };
  const Case cases[] = {
      {0, false, nullptr},
      {4, true, "0000000000000000"},   // no whole byte: the all-zero key
      {12, true, "DE00000000000000"},  // one whole byte
      {32, true, "DEADBEEF00000000"},
      {60, true, "DEADBEEF01234500"},
      {64, true, "DEADBEEF01234567"},
      {66, false, nullptr},
      {68, false, nullptr},
      {72, false, nullptr},
  };
  const auto key = FromHex("DEADBEEF0123456789");
  const auto plain = FromHex(kPlain);
  for (const auto& c : cases) {
    TIce cipher;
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
    TIce reference;
    const auto padded = FromHex(c.sameAsKey);
    cipher.SetupKey(key.data(), c.bits, nullptr);
    reference.SetupKey(padded.data(), 64, nullptr);
    std::uint8_t a[8], b[8];
    cipher.EncipherBlock(plain.data(), a);
    reference.EncipherBlock(plain.data(), b);
    EXPECT_EQ(ToHex(a, 8), ToHex(b, 8)) << c.bits;
  }
}

// The multi-block operations must agree with one block at a time, whatever
// the count (also odd counts and in place).
TEST(Ice, ManyBlocksMatchSingleBlocks) {
  std::mt19937 rng(20);
  std::vector<std::uint8_t> key(8), data(8 * 37);
  for (auto& b : key) b = std::uint8_t(rng());
  for (auto& b : data) b = std::uint8_t(rng());
  TIce cipher;
  cipher.SetupKey(key.data(), 64, nullptr);
  for (std::size_t blocks : {1u, 2u, 3u, 4u, 5u, 37u}) {
    std::vector<std::uint8_t> expected(data.begin(), data.begin() + 8 * blocks);
    for (std::size_t i = 0; i < blocks; ++i) cipher.EncipherBlock(&expected[8 * i], &expected[8 * i]);
    std::vector<std::uint8_t> work(data.begin(), data.begin() + 8 * blocks);
    cipher.EncipherBlocks(work.data(), work.data(), blocks);
    EXPECT_EQ(work, expected) << blocks;
    std::vector<std::uint8_t> back(8 * blocks);
    cipher.DecipherBlocks(work.data(), back.data(), blocks);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin())) << blocks;
  }
}

TEST(Ice, WipedCipherRefusesBlocks) {
  TIce cipher;
  const auto key = FromHex(kKey);
  std::uint8_t block[8] = {};
  for (bool keyFirst : {false, true}) {
    if (keyFirst) {
      cipher.SetupKey(key.data(), 64, nullptr);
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

TEST(Ice, ClassValues) {
  TIce cipher;
  EXPECT_EQ(cipher.Id(), 20);
  EXPECT_EQ(cipher.Algorithm(), "Ice");
  EXPECT_EQ(cipher.MaxKeySize(), 64);
  EXPECT_EQ(cipher.BlockSize(), 64);
}

}  // namespace
}  // namespace quillock
