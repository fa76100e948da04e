#include "crypto/ice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "block_cipher_checks.h"
#include "test_random.h"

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
      Ice cipher;
      const auto key = FromHex(kKey), plain = FromHex(kPlain);
      cipher.SetupKey(key.data(), 64, nullptr);
      result = EncipherHex(cipher, plain);
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_EQ(result, kCipher);
}

TEST(Ice, PublishedLevelOneVectorBothWaysInAndOutOfPlace) {
  const auto key = FromHex(kKey);
  Ice cipher;
  cipher.SetupKey(key.data(), 64, nullptr);
  ExpectKnownAnswer(cipher, kPlain, kCipher);
  EXPECT_TRUE(Ice::RunSelfCheck());
}

TEST(Ice, InstancesShareOneSetOfSBoxes) {
  const auto* tables = &IceSBoxes();
  Ice first, second;
  EXPECT_EQ(&IceSBoxes(), tables);

  const auto key = FromHex(kKey), plain = FromHex(kPlain);
  first.SetupKey(key.data(), 64, nullptr);
  second.SetupKey(key.data(), 64, nullptr);
  EXPECT_EQ(EncipherHex(first, plain), EncipherHex(second, plain));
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
    EXPECT_EQ(c.accepted, c.sameAsKey != nullptr) << c.bits;
    ExpectKeySizeActsAs<Ice>(key.data(), c.bits, c.sameAsKey, 64, plain);
  }
}

// The multi-block operations must agree with one block at a time, whatever
// the count (also odd counts and in place).
TEST(Ice, ManyBlocksMatchSingleBlocks) {
  std::mt19937 rng(20);
  const Bytes key = RandomBytes(rng, 8), data = RandomBytes(rng, 8 * 37);
  Ice cipher;
  cipher.SetupKey(key.data(), 64, nullptr);
  for (std::size_t blocks : {1u, 2u, 3u, 4u, 5u, 37u}) {
    SCOPED_TRACE(blocks);
    ExpectBlocksMatchSingleBlocks(cipher, Bytes(data.begin(), data.begin() + 8 * blocks));
  }
}

TEST(Ice, WipedCipherRefusesBlocks) {
  Ice cipher;
  ExpectFreshAndWipedRefuse(cipher, FromHex(kKey), 64);
}

TEST(Ice, ClassValues) {
  Ice cipher;
  EXPECT_EQ(cipher.Id(), 20);
  EXPECT_EQ(cipher.Algorithm(), "Ice");
  EXPECT_EQ(cipher.MaxKeySize(), 64);
  EXPECT_EQ(cipher.BlockSize(), 64);
}

}  // namespace
}  // namespace quillock
