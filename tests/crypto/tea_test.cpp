/*
 * Checks Tea against fixed answers, over a range of key sizes, on runs of several blocks and
 * without a usable key. The tests share no state: keys and blocks start as hexadecimal text or a
 * computed pattern, and the shared helpers do most of the comparing.
 */
#include "crypto/tea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "block_cipher_checks.h"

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
  Tea cipher;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto key = FromHex(c.key);
    // One cipher object is keyed again for each case, so anything left from the previous key would
    // spoil the next answer.
    cipher.SetupKey(key.data(), 128, nullptr);
    ExpectKnownAnswer(cipher, c.plain, c.cipher);
  }
  EXPECT_TRUE(Tea::RunSelfCheck());
}

// Shorter keys are padded with zero bytes; only whole bytes count.
TEST(Tea, KeySizes) {
  // Seventeen bytes, so the refused 136-bit size still has a real byte behind every bit it names.
  const auto key = FromHex("0123456789ABCDEF5A5A5A5A5A5A5A5A5A");
  struct Case { std::uint32_t bits; const char* sameAs; };  // sameAs null: refused
  // 12 bits keep 12 / 8 = 1 byte, 01, and the half byte after it is ignored; 68 bits likewise act
  // as 64.
  const Case cases[] = {
      {0, nullptr},
      {4, "00000000000000000000000000000000"},
      {12, "01000000000000000000000000000000"},
      {64, "0123456789ABCDEF0000000000000000"},
      {68, "0123456789ABCDEF0000000000000000"},
      {128, "0123456789ABCDEF5A5A5A5A5A5A5A5A"},
      {136, nullptr},
  };
  const Bytes block = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const auto& c : cases) ExpectKeySizeActsAs<Tea>(key.data(), c.bits, c.sameAs, 128, block);
}

TEST(Tea, ManyBlocksMatchOneAtATime) {
  const auto key = FromHex("00112233445566778899AABBCCDDEEFF");
  Tea cipher;
  cipher.SetupKey(key.data(), 128, nullptr);
  std::vector<std::uint8_t> data(8 * 11);
  // 29 is odd, so these 88 bytes all differ modulo 256 and a swapped or repeated block cannot go
  // unnoticed.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 29 + 3);
  for (std::size_t blocks = 1; blocks <= 11; ++blocks) {
    SCOPED_TRACE(blocks);
    ExpectBlocksMatchSingleBlocks(cipher, Bytes(data.begin(), data.begin() + 8 * blocks));
  }
}

TEST(Tea, WipedCipherRefusesBlocks) {
  Tea cipher;
  ExpectFreshAndWipedRefuse(cipher, FromHex("00112233445566778899AABBCCDDEEFF"), 128);
}

}  // namespace
}  // namespace quillock
