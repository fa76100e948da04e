#include "crypto/tea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "crypto/errors.h"
#include "test_hex.h"

namespace quillock {
namespace {

// Worked out with a separate model of the round terms; the published TEA
// gives 41EA3A0A94BAA940 for the first and 17B5BA5198581091 for the second.
TEST(Tea, KnownAnswersBothWaysInAndOutOfPlace) {
  struct Case { const char *key, *plain, *cipher; };
  const Case cases[] = {
      {"00000000000000000000000000000000", "0000000000000000", "F88B1C2D0684458E"},
      {"0123456789ABCDEFFEDCBA9876543210", "0123456789ABCDEF", "A1A3C676C5385F53"},
      {"00112233445566778899AABBCCDDEEFF", "FFFFFFFFFFFFFFFF", "A6FF56E406A69F9B"},
      {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "0000000000000000", "B0F99407D2494A44"},
  };
  TTea cipher;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto key = FromHex(c.key), plain = FromHex(c.plain);
    cipher.SetupKey(key.data(), 128, nullptr);
    std::uint8_t out[8], back[8], inPlace[8];
    cipher.EncipherBlock(plain.data(), out);
    EXPECT_EQ(ToHex(out, 8), c.cipher);
    cipher.DecipherBlock(out, back);
    EXPECT_EQ(ToHex(back, 8), c.plain);
    std::copy(plain.begin(), plain.end(), inPlace);
    cipher.EncipherBlock(inPlace, inPlace);
    EXPECT_EQ(ToHex(inPlace, 8), c.cipher);
    cipher.DecipherBlock(inPlace, inPlace);
    EXPECT_EQ(ToHex(inPlace, 8), c.plain);
  }
  EXPECT_TRUE(TTea::RunSelfCheck());
}

// Shorter keys are padded with zero bytes; only whole bytes count.
TEST(Tea, KeySizes) {
  const auto key = FromHex("0123456789ABCDEF5A5A5A5A5A5A5A5A5A");
  struct Case { std::uint32_t bits; const char* sameAs; };  // sameAs null: refused
  const Case cases[] = {
      {0, nullptr},
      {4, "00000000000000000000000000000000"},
      {12, "01000000000000000000000000000000"},
      {64, "0123456789ABCDEF0000000000000000"},
      {68, "0123456789ABCDEF0000000000000000"},
      {128, "0123456789ABCDEF5A5A5A5A5A5A5A5A"},
      {136, nullptr},
  };
  const std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    TTea cipher;
    if (!c.sameAs) {
      try {
        cipher.SetupKey(key.data(), c.bits, nullptr);
        ADD_FAILURE() << "accepted";
      } catch (const ECipherError& e) {
        EXPECT_STREQ(e.what(), "Invalid key size");
      }
      EXPECT_FALSE(cipher.Initialized());
      continue;
    }
    const auto full = FromHex(c.sameAs);
    TTea reference;
    reference.SetupKey(full.data(), 128, nullptr);
    cipher.SetupKey(key.data(), c.bits, nullptr);
    std::uint8_t got[8], expected[8];
    cipher.EncipherBlock(block, got);
    reference.EncipherBlock(block, expected);
    EXPECT_EQ(ToHex(got, 8), ToHex(expected, 8));
  }
}

TEST(Tea, ManyBlocksMatchOneAtATime) {
  const auto key = FromHex("00112233445566778899AABBCCDDEEFF");
  TTea cipher;
  cipher.SetupKey(key.data(), 128, nullptr);
  std::vector<std::uint8_t> data(8 * 11);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 29 + 3);
  for (std::size_t blocks = 1; blocks <= 11; ++blocks) {
    SCOPED_TRACE(blocks);
    std::vector<std::uint8_t> single(data.begin(), data.begin() + 8 * blocks);
    for (std::size_t b = 0; b < blocks; ++b) cipher.EncipherBlock(&single[8 * b], &single[8 * b]);
    std::vector<std::uint8_t> many(data.begin(), data.begin() + 8 * blocks);
    cipher.EncipherBlocks(many.data(), many.data(), blocks);
    EXPECT_EQ(many, single);
    cipher.DecipherBlocks(many.data(), many.data(), blocks);
    EXPECT_TRUE(std::equal(many.begin(), many.end(), data.begin()));
  }
}

TEST(Tea, WipedCipherRefusesBlocks) {
  const auto key = FromHex("00112233445566778899AABBCCDDEEFF");
  TTea cipher;
  cipher.SetupKey(key.data(), 128, nullptr);
  cipher.Wipe();
  std::uint8_t block[8] = {}, out[8] = {};
  for (bool decipher : {false, true}) {
    try {
      decipher ? cipher.DecipherBlock(block, out) : cipher.EncipherBlock(block, out);
      ADD_FAILURE() << "no exception";
    } catch (const EBlockCipherError& e) {
      EXPECT_STREQ(e.what(), "Cipher not initialized");
    }
  }
  EXPECT_EQ(ToHex(out, 8), "0000000000000000");  // nothing written
}

}  // namespace
}  // namespace quillock
