#include "crypto/rc6.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "crypto/errors.h"
#include "test_hex.h"

namespace quillock {
namespace {

std::string Encipher(TRC6& cipher, const std::vector<std::uint8_t>& plain) {
  std::uint8_t out[16];
  cipher.EncipherBlock(plain.data(), out);
  return ToHex(out, 16);
}

TEST(RC6, PublishedVectorsBothWaysInAndOutOfPlace) {
  struct Case { const char *key, *plain, *cipher; };
  const Case cases[] = {
      {"0123456789ABCDEF0112233445566778", "02132435465768798A9BACBDCEDFE0F1",
       "524E192F4715C6231F51F6367EA43F18"},
      {"0123456789ABCDEF0112233445566778899AABBCCDDEEFF01032547698BADCFE",
       "02132435465768798A9BACBDCEDFE0F1", "C8241816F0D7E48920AD16A1674E5D48"},
      {"00000000000000000000000000000000", "00000000000000000000000000000000",
       "8FC3A53656B1F778C129DF4E9848A41E"},
  };
  TRC6 cipher;
  for (const auto& c : cases) {
    const auto key = FromHex(c.key), plain = FromHex(c.plain);
    cipher.SetupKey(key.data(), std::uint32_t(key.size() * 8), nullptr);
    std::uint8_t out[16], back[16], inPlace[16];
    cipher.EncipherBlock(plain.data(), out);
    EXPECT_EQ(ToHex(out, 16), c.cipher) << c.key;
    cipher.DecipherBlock(out, back);
    EXPECT_EQ(ToHex(back, 16), c.plain);
    std::copy(plain.begin(), plain.end(), inPlace);
    cipher.EncipherBlock(inPlace, inPlace);
    EXPECT_EQ(ToHex(inPlace, 16), c.cipher);
    cipher.DecipherBlock(inPlace, inPlace);
    EXPECT_EQ(ToHex(inPlace, 16), c.plain);
  }
  EXPECT_TRUE(TRC6::RunSelfCheck());
}

// Sizes SetupKey lets through use only their whole bytes, zero-padded to whole
// words; the schedule never refuses one of them.
TEST(RC6, KeySizeRules) {
  std::vector<std::uint8_t> key(257, 0);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(i * 37 + 11);
  const std::vector<std::uint8_t> zero(16, 0);
  const std::vector<std::uint8_t> block = FromHex("00112233445566778899AABBCCDDEEFF");

  TRC6 reference;
  auto cipherWith = [&](const std::uint8_t* k, std::uint32_t bits) {
    reference.SetupKey(k, bits, nullptr);
    return Encipher(reference, block);
  };

  // No whole byte: a single zero key word, the same as a 32-bit zero key.
  EXPECT_EQ(cipherWith(key.data(), 4), cipherWith(zero.data(), 32));
  // A trailing half byte is ignored.
  EXPECT_EQ(cipherWith(key.data(), 12), cipherWith(key.data(), 8));
  EXPECT_EQ(cipherWith(key.data(), 132), cipherWith(key.data(), 128));
  // Padding to whole words with zero bytes: 8 bits of 0x00 equal 32 bits of zeros.
  EXPECT_EQ(cipherWith(zero.data(), 8), cipherWith(zero.data(), 32));
  // The longest key takes part with its last byte.
  std::vector<std::uint8_t> changed(key.begin(), key.begin() + 256);
  const std::string full = cipherWith(changed.data(), 2048);
  changed[255] ^= 1;
  EXPECT_NE(cipherWith(changed.data(), 2048), full);

  struct SizeCase { std::uint32_t bits; bool accepted; };
  const SizeCase sizes[] = {{0, false}, {4, true}, {130, false}, {2044, true},
                            {2048, true}, {2052, false}};
  for (const auto& s : sizes) {
    TRC6 cipher;
    if (s.accepted) {
      EXPECT_NO_THROW(cipher.SetupKey(key.data(), s.bits, nullptr)) << s.bits;
    } else {
      EXPECT_THROW(cipher.SetupKey(key.data(), s.bits, nullptr), ECipherError) << s.bits;
    }
    EXPECT_EQ(cipher.Initialized(), s.accepted) << s.bits;
  }
}

// The multi-block operations run four blocks side by side and the rest one by
// one; every block must come out as the single-block operation gives it.
TEST(RC6, ManyBlocksMatchSingleBlocks) {
  const auto key = FromHex("0123456789ABCDEF0112233445566778");
  TRC6 cipher;
  cipher.SetupKey(key.data(), 128, nullptr);
  for (std::size_t blocks : {1u, 3u, 4u, 7u, 9u}) {
    std::vector<std::uint8_t> plain(blocks * 16);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = std::uint8_t(i * 7 + blocks);
    std::vector<std::uint8_t> expected(plain.size()), work = plain;
    for (std::size_t b = 0; b < blocks; ++b)
      cipher.EncipherBlock(plain.data() + 16 * b, expected.data() + 16 * b);
    cipher.EncipherBlocks(work.data(), work.data(), blocks);
    EXPECT_EQ(ToHex(work), ToHex(expected)) << blocks;
    cipher.DecipherBlocks(work.data(), work.data(), blocks);
    EXPECT_EQ(ToHex(work), ToHex(plain)) << blocks;
  }
}

TEST(RC6, WipedCipherRefusesBlocks) {
  TRC6 cipher;
  const auto key = FromHex("0123456789ABCDEF0112233445566778");
  cipher.SetupKey(key.data(), 128, nullptr);
  cipher.Wipe();
  std::uint8_t block[16] = {}, out[16] = {0x5A};
  for (int op = 0; op < 4; ++op) {
    try {
      switch (op) {
        case 0: cipher.EncipherBlock(block, out); break;
        case 1: cipher.DecipherBlock(block, out); break;
        case 2: cipher.EncipherBlocks(block, out, 1); break;
        case 3: cipher.DecipherBlocks(block, out, 1); break;
      }
      ADD_FAILURE() << "operation " << op << " ran on a wiped cipher";
    } catch (const EBlockCipherError& e) {
      EXPECT_STREQ(e.what(), "Cipher not initialized");
    }
    EXPECT_EQ(out[0], 0x5A) << "operation " << op << " wrote output";
  }
}

}  // namespace
}  // namespace quillock
