#include "crypto/rc6.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "block_cipher_checks.h"

namespace quillock {
namespace {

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
  Rc6 cipher;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto key = FromHex(c.key);
    cipher.SetupKey(key.data(), std::uint32_t(key.size() * 8), nullptr);
    ExpectKnownAnswer(cipher, c.plain, c.cipher);
  }
  EXPECT_TRUE(Rc6::RunSelfCheck());
}

// Sizes SetupKey lets through use only their whole bytes, zero-padded to whole
// words; the schedule never refuses one of them.
TEST(RC6, KeySizeRules) {
  std::vector<std::uint8_t> key(257, 0);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(i * 37 + 11);
  const std::vector<std::uint8_t> zero(16, 0);
  const std::vector<std::uint8_t> block = FromHex("00112233445566778899AABBCCDDEEFF");

  Rc6 reference;
  auto cipherWith = [&](const std::uint8_t* k, std::uint32_t bits) {
    reference.SetupKey(k, bits, nullptr);
    return EncipherHex(reference, block);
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
  for (const auto& s : sizes) ExpectKeySizeAccepted<Rc6>(key.data(), s.bits, s.accepted);
}

// The multi-block operations run four blocks side by side and the rest one by
// one; every block must come out as the single-block operation gives it.
TEST(RC6, ManyBlocksMatchSingleBlocks) {
  const auto key = FromHex("0123456789ABCDEF0112233445566778");
  Rc6 cipher;
  cipher.SetupKey(key.data(), 128, nullptr);
  for (std::size_t blocks : {1u, 3u, 4u, 7u, 9u}) {
    SCOPED_TRACE(blocks);
    Bytes plain(blocks * 16);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = std::uint8_t(i * 7 + blocks);
    ExpectBlocksMatchSingleBlocks(cipher, plain);
  }
}

TEST(RC6, WipedCipherRefusesBlocks) {
  Rc6 cipher;
  ExpectFreshAndWipedRefuse(cipher, FromHex("0123456789ABCDEF0112233445566778"), 128);
}

}  // namespace
}  // namespace quillock
