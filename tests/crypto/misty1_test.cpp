#include "crypto/misty1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "block_cipher_checks.h"
#include "test_random.h"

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
  Misty1 cipher;
  cipher.SetupKey(key.data(), 128, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    ExpectKnownAnswer(cipher, c.plain, c.cipher);
  }
  EXPECT_TRUE(Misty1::RunSelfCheck());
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
    EXPECT_EQ(c.accepted, c.sameAsKey != nullptr) << c.bits;
    ExpectKeySizeActsAs<Misty1>(key.data(), c.bits, c.sameAsKey, 128, plain);
  }
}

// The multi-block operations must agree with one block at a time, whatever
// the count (also counts that are not a multiple of the interleave, in place).
TEST(Misty1, ManyBlocksMatchSingleBlocks) {
  std::mt19937 rng(11);
  const Bytes key = RandomBytes(rng, 16), data = RandomBytes(rng, 8 * 37);
  Misty1 cipher;
  cipher.SetupKey(key.data(), 128, nullptr);
  for (std::size_t blocks : {1u, 2u, 3u, 4u, 5u, 8u, 37u}) {
    SCOPED_TRACE(blocks);
    ExpectBlocksMatchSingleBlocks(cipher, Bytes(data.begin(), data.begin() + 8 * blocks));
  }
}

TEST(Misty1, WipedCipherRefusesBlocks) {
  Misty1 cipher;
  ExpectFreshAndWipedRefuse(cipher, FromHex(kKey), 128);
}

TEST(Misty1, ClassValues) {
  Misty1 cipher;
  EXPECT_EQ(cipher.Id(), 11);
  EXPECT_EQ(cipher.Algorithm(), "Misty1");
  EXPECT_EQ(cipher.MaxKeySize(), 128);
  EXPECT_EQ(cipher.BlockSize(), 64);
}

}  // namespace
}  // namespace quillock
