#include "crypto/blowfish.h"

#include <gtest/gtest.h>

#include "crypto/errors.h"
#include "test_hex.h"

namespace quillock {
namespace {

TEST(Blowfish, PublishedVectorsBothWaysInAndOutOfPlace) {
  struct Case { const char *key, *plain, *cipher; };
  const Case cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
  };
  TBlowfish cipher;
  for (const auto& c : cases) {
    const auto key = FromHex(c.key), plain = FromHex(c.plain);
    cipher.SetupKey(key.data(), 64, nullptr);
    std::uint8_t out[8], inPlace[8];
    cipher.EncipherBlock(plain.data(), out);
    EXPECT_EQ(ToHex(out, 8), c.cipher) << c.key;
    std::copy(plain.begin(), plain.end(), inPlace);
    cipher.EncipherBlock(inPlace, inPlace);
    EXPECT_EQ(ToHex(inPlace, 8), c.cipher);
    cipher.DecipherBlock(inPlace, inPlace);
    EXPECT_EQ(ToHex(inPlace, 8), c.plain);
  }
  EXPECT_TRUE(TBlowfish::RunSelfCheck());
}

TEST(Blowfish, KeySizes) {
  const std::vector<std::uint8_t> key(57, 0x5A);
  TBlowfish cipher;
  EXPECT_NO_THROW(cipher.SetupKey(key.data(), 448, nullptr));
  EXPECT_THROW(cipher.SetupKey(key.data(), 456, nullptr), ECipherError);
  EXPECT_FALSE(cipher.Initialized());
}

TEST(Blowfish, KeyBytesAreUsedCyclically) {
  const auto key16 = FromHex("00112233445566778899AABBCCDDEEFF");
  std::vector<std::uint8_t> key48;
  for (int i = 0; i < 3; ++i) key48.insert(key48.end(), key16.begin(), key16.end());
  TBlowfish a, b;
  a.SetupKey(key16.data(), 128, nullptr);
  b.SetupKey(key48.data(), 384, nullptr);
  std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8}, outA[8], outB[8];
  a.EncipherBlock(block, outA);
  b.EncipherBlock(block, outB);
  EXPECT_EQ(ToHex(outA, 8), ToHex(outB, 8));
}

TEST(Blowfish, WipedCipherRefusesBlocks) {
  TBlowfish cipher;
  const auto key = FromHex("0123456789ABCDEF");
  cipher.SetupKey(key.data(), 64, nullptr);
  cipher.Wipe();
  std::uint8_t block[8] = {};
  try {
    cipher.EncipherBlock(block, block);
    FAIL();
  } catch (const EBlockCipherError& e) {
    EXPECT_STREQ(e.what(), "Cipher not initialized");
  }
}

}  // namespace
}  // namespace quillock
