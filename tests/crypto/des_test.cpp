#include "crypto/des.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "block_cipher_checks.h"

namespace quillock {
namespace {

// Makes the single-DES primitives of the base reachable from the tests.
struct DesPrimitives : DesBase {
  using DesBase::BuildDesSchedule;
  using DesBase::DesDecipher;
  using DesBase::DesEncipher;
  using DesBase::kScheduleWords;
};

struct Vector { const char *key, *plain, *cipher; };

// Published single-DES answers (the classic textbook examples and the first
// entries of the variable-plaintext and variable-key tables).
const Vector kDesVectors[] = {
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
};

TEST(TripleDes, PublishedVectorBothWaysInAndOutOfPlace) {
  const auto key = FromHex("0123456789ABCDEFFEDCBA987654321089ABCDEF01234567");
  TripleDes cipher;
  cipher.SetupKey(key.data(), 192, nullptr);
  ExpectKnownAnswer(cipher, "0123456789ABCDE7", "DE0B7C06AE5E0ED5");
  EXPECT_TRUE(TripleDes::RunSelfCheck());
}

TEST(TripleDes, SingleDesPrimitivesMatchPublishedVectors) {
  for (const auto& v : kDesVectors) {
    const auto key = FromHex(v.key), plain = FromHex(v.plain);
    std::uint32_t schedule[DesPrimitives::kScheduleWords];
    DesPrimitives::BuildDesSchedule(key.data(), schedule);
    std::uint8_t block[8];
    DesPrimitives::DesEncipher(schedule, plain.data(), block);
    EXPECT_EQ(ToHex(block, 8), v.cipher) << v.key;
    DesPrimitives::DesDecipher(schedule, block, block);
    EXPECT_EQ(ToHex(block, 8), v.plain) << v.key;
  }
}

// With three equal keys the middle decryption undoes the first encryption.
TEST(TripleDes, ThreeEqualKeysActAsSingleDes) {
  TripleDes cipher;
  for (const auto& v : kDesVectors) {
    SCOPED_TRACE(v.key);
    const auto key = FromHex(std::string(v.key) + v.key + v.key);
    cipher.SetupKey(key.data(), 192, nullptr);
    ExpectKnownAnswer(cipher, v.plain, v.cipher);
  }
}

// How a key of each size maps onto the three DES keys, shown by the 192-bit
// key that must encipher identically.
TEST(TripleDes, ShorterKeysExpandToThreeDesKeys) {
  const std::string k1 = "0123456789ABCDEF", k2 = "FEDCBA9876543210", k3 = "89ABCDEF01234567";
  const std::string zero8 = "0000000000000000";
  struct Case { std::string key; std::uint32_t bits; std::string equivalent; };
  const Case cases[] = {
      {k1 + k2, 128, k1 + k2 + k1},                         // two-key form
      {k1, 64, k1 + zero8 + k1},                            // not single DES
      {k1 + k2 + "A0", 124, k1 + "FEDCBA98765432" + "00" + k1},  // half byte dropped
      {k1 + k2 + "A0", 132, k1 + k2 + zero8},  // above 128 bits: third key from byte 16 on
      {k1 + "FEDCBA98", 96, k1 + "FEDCBA9800000000" + k1},  // second key zero-padded
      {k1 + k2 + "89ABCDEF", 160, k1 + k2 + "89ABCDEF00000000"},
      {"5", 4, zero8 + zero8 + zero8},                      // no whole byte at all
      {"0123456789", 40, "0123456789000000" + zero8 + "0123456789000000"},
  };
  const auto plain = FromHex("0123456789ABCDE7");
  TripleDes cipher, reference;
  for (const auto& c : cases) {
    auto key = FromHex(c.key.size() % 2 ? c.key + "0" : c.key);
    const auto full = FromHex(c.equivalent);
    EXPECT_EQ(EncipherHex(cipher, key, c.bits, plain), EncipherHex(reference, full, 192, plain))
        << c.bits << " bits";
  }
}

TEST(TripleDes, ParityBitsAreIgnored) {
  auto key = FromHex("0123456789ABCDEFFEDCBA987654321089ABCDEF01234567");
  const auto plain = FromHex("4E6F772069732074");
  TripleDes cipher;
  const std::string expected = EncipherHex(cipher, key, 192, plain);
  for (auto& byte : key) byte ^= 1;
  EXPECT_EQ(EncipherHex(cipher, key, 192, plain), expected);
}

TEST(TripleDes, KeySizeLimits) {
  struct Case { std::uint32_t bits; bool accepted; };
  const Case cases[] = {{0, false}, {4, true}, {6, false}, {128, true},
                        {192, true}, {196, false}, {200, false}};
  const std::vector<std::uint8_t> key(32, 0x3C);
  for (const auto& c : cases) ExpectKeySizeAccepted<TripleDes>(key.data(), c.bits, c.accepted);
}

TEST(TripleDes, ManyBlocksAtOnceMatchOneAtATime) {
  const auto key = FromHex("0123456789ABCDEFFEDCBA9876543210");
  TripleDes cipher;
  cipher.SetupKey(key.data(), 128, nullptr);
  std::vector<std::uint8_t> plain(8 * 11);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = std::uint8_t(i * 29 + 7);
  ExpectBlocksMatchSingleBlocks(cipher, plain);
}

TEST(TripleDes, WipedCipherRefusesBlocks) {
  TripleDes cipher;
  ExpectFreshAndWipedRefuse(cipher, FromHex("0123456789ABCDEFFEDCBA9876543210"), 128);
}

}  // namespace
}  // namespace quillock
