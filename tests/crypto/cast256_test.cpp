/*
 * Checks CAST-256 against known answers at three key sizes, then derives the remaining
 * expectations from the cipher itself. A short key is compared with its zero-padded 256-bit form,
 * and a run of blocks with the one-block operations, so both comparisons lean on the known answers
 * being right.
 */
#include "crypto/cast256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "block_cipher_checks.h"

namespace quillock {
namespace {

TEST(Cast256, PublishedVectorsBothWaysInAndOutOfPlace) {
  struct Case { std::uint32_t bits; const char *key, *plain, *cipher; };
  const char* key128 = "2342BB9EFA38542C0AF75647F29F615D";
  const char* key192 = "2342BB9EFA38542CBED0AC83940AC298BAC77A7717942863";
  const char* key256 = "2342BB9EFA38542CBED0AC83940AC2988D7C47CE264908461CC1B5137AE6B604";
  const char* zero = "00000000000000000000000000000000";
  const Case cases[] = {
      {128, key128, "0000000000000000000000000C9B2807", "963A8A50CEB54D08E0DEE0F1D0413DCF"},
      {192, key192, "000000000000000000000000DE255AFF", "2BC1929F301347A99D3F3E45AD3401E8"},
      {256, key256, "000000000000000000000000C5FCEB19", "1E2EBC6C9F2E438E1D90D9B9C6853286"},
      {128, key128, zero, "C842A08972B43D20836C91D1B7530F6B"},
      {192, key192, zero, "1B386C0210DCADCBDD0E41AA08A7A7E8"},
      {256, key256, zero, "4F6A2038286897B9C9870136553317FA"},
  };
  Cast256 cipher;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    const auto key = FromHex(c.key);
    cipher.SetupKey(key.data(), c.bits, nullptr);
    ExpectKnownAnswer(cipher, c.plain, c.cipher);
  }
  EXPECT_TRUE(Cast256::RunSelfCheck());
}

// Every size up to 256 bits is the key padded with zero bytes to 256 bits.
TEST(Cast256, KeySizesPadWithZerosTo256Bits) {
  std::vector<std::uint8_t> key(32);
  // None of these 32 bytes comes out zero (the first two are 0x3D and 0x08), so a key byte read
  // where padding belongs would change the result.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(0x3D ^ (i * 53));
  const auto plain = FromHex("00112233445566778899AABBCCDDEEFF");
  for (std::uint32_t bits : {4u, 8u, 36u, 64u, 128u, 160u, 192u, 224u, 252u}) {
    std::vector<std::uint8_t> padded(32, 0);
    // The division rounds down, so a trailing half byte is dropped: 36 bits copy 4 bytes, 252 copy
    // 31, and 4 bits copy none, which leaves the all-zero key.
    std::copy_n(key.begin(), bits / 8, padded.begin());
    Cast256 shorter, reference;
    shorter.SetupKey(key.data(), bits, nullptr);
    reference.SetupKey(padded.data(), 256, nullptr);
    EXPECT_EQ(EncipherHex(shorter, plain), EncipherHex(reference, plain)) << bits;
  }
  Cast256 cipher;
  // 0 is empty, 2 and 130 are no multiples of 4, and 260 is a multiple of 4 but above the 256-bit
  // limit.
  for (std::uint32_t bits : {0u, 2u, 130u, 260u}) ExpectKeySizeRefused(cipher, key.data(), bits);
}

TEST(Cast256, UnkeyedCipherRefusesBlocksAndWritesNothing) {
  Cast256 cipher;
  ExpectFreshAndWipedRefuse(cipher, FromHex("2342BB9EFA38542C0AF75647F29F615D"), 128);
}

// Every count, including the blocks left over after the interleaved groups.
TEST(Cast256, BlockRunsMatchSingleBlocks) {
  Cast256 cipher;
  const auto key = FromHex("2342BB9EFA38542CBED0AC83940AC298BAC77A7717942863");
  cipher.SetupKey(key.data(), 192, nullptr);
  for (std::size_t blocks = 0; blocks <= 7; ++blocks) {
    SCOPED_TRACE(blocks);
    Bytes data(blocks * 16);
    // 7 is odd, so i * 7 repeats only after 256 bytes. The 112 bytes of the longest run all
    // differ, and two blocks swapped or enciphered twice would show.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7 + blocks);
    ExpectBlocksMatchSingleBlocks(cipher, data);
  }
}

}  // namespace
}  // namespace quillock
