#include "crypto/twofish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "crypto/errors.h"
#include "test_hex.h"

namespace quillock {
namespace {

std::string EncipherHex(TTwofish& cipher, const std::vector<std::uint8_t>& plain) {
  std::uint8_t out[16];
  cipher.EncipherBlock(plain.data(), out);
  return ToHex(out, 16);
}

TEST(Twofish, PublishedVectorsBothWaysInAndOutOfPlace) {
  struct Case { std::uint32_t bits; const char *key, *plain, *cipher; };
  const Case cases[] = {
      {128, "00000000000000000000000000000000", "00000000000000000000000000000000",
       "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
      {192, "0123456789ABCDEFFEDCBA98765432100011223344556677", "00000000000000000000000000000000",
       "CFD1D2E5A9BE9CDF501F13B892BD2248"},
      {256, "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF",
       "00000000000000000000000000000000", "37527BE0052334B89F0CFCCAE87CFA20"},
  };
  TTwofish cipher;
  for (const auto& c : cases) {
    const auto key = FromHex(c.key), plain = FromHex(c.plain), expected = FromHex(c.cipher);
    cipher.SetupKey(key.data(), c.bits, nullptr);
    std::uint8_t out[16], inPlace[16];
    cipher.EncipherBlock(plain.data(), out);
    EXPECT_EQ(ToHex(out, 16), c.cipher) << c.bits;
    std::copy(plain.begin(), plain.end(), inPlace);
    cipher.EncipherBlock(inPlace, inPlace);
    EXPECT_EQ(ToHex(inPlace, 16), c.cipher);
    cipher.DecipherBlock(expected.data(), out);
    EXPECT_EQ(ToHex(out, 16), c.plain);
    cipher.DecipherBlock(inPlace, inPlace);
    EXPECT_EQ(ToHex(inPlace, 16), c.plain);
  }
}

// 49 steps, each keyed with the plaintexts before it; every step must also
// decipher back, which covers decryption under all three key lengths.
TEST(Twofish, IteratedTestReachesPublishedValues) {
  const struct { std::uint32_t bits; const char* last; } cases[] = {
      {128, "5D9D4EEFFA9151575524F115815A12E0"},
      {192, "E75449212BEEF9F4A390BD860A640941"},
      {256, "37FE26FF1CF66175F5DDF4C33B97A205"},
  };
  TTwofish cipher;
  for (const auto& c : cases) {
    std::uint8_t key[32] = {}, block[16] = {}, back[16];
    for (int step = 0; step < 49; ++step) {
      cipher.SetupKey(key, c.bits, nullptr);
      std::memmove(key + 16, key, c.bits / 8 - 16);
      std::memcpy(key, block, 16);
      cipher.EncipherBlock(block, block);
      cipher.DecipherBlock(block, back);
      ASSERT_EQ(ToHex(back, 16), ToHex(key, 16)) << c.bits << " step " << step;
    }
    EXPECT_EQ(ToHex(block, 16), c.last) << c.bits;
  }
  EXPECT_TRUE(TTwofish::RunSelfCheck());
}

// A size is rounded up by bits to 128, 192 or 256 and the whole key bytes are
// padded with zeros: 132 bits are 16 key bytes and 8 zeros as a 192-bit key.
TEST(Twofish, KeySizesPadToTheNextDefinedLength) {
  const struct { std::uint32_t bits, paddedBits; } cases[] = {
      {4, 128},   {8, 128},   {124, 128}, {128, 128}, {132, 192}, {160, 192},
      {192, 192}, {196, 256}, {224, 256}, {252, 256}, {256, 256},
  };
  std::vector<std::uint8_t> key(32);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(0xA5 ^ (i * 29));
  const auto plain = FromHex("00112233445566778899AABBCCDDEEFF");
  for (const auto& c : cases) {
    std::vector<std::uint8_t> padded(c.paddedBits / 8, 0);
    std::copy_n(key.begin(), c.bits / 8, padded.begin());
    TTwofish odd, reference;
    odd.SetupKey(key.data(), c.bits, nullptr);
    reference.SetupKey(padded.data(), c.paddedBits, nullptr);
    EXPECT_EQ(EncipherHex(odd, plain), EncipherHex(reference, plain)) << c.bits;
  }
  // Four bits hold no whole key byte: the all-zero 128-bit key.
  TTwofish cipher;
  cipher.SetupKey(key.data(), 4, nullptr);
  EXPECT_EQ(EncipherHex(cipher, std::vector<std::uint8_t>(16)), "9F589F5CF6122C32B6BFEC2F2AE8C35A");

  for (std::uint32_t bits : {0u, 2u, 130u, 260u}) {
    try {
      cipher.SetupKey(key.data(), bits, nullptr);
      ADD_FAILURE() << bits;
    } catch (const ECipherError& e) {
      EXPECT_STREQ(e.what(), "Invalid key size");
    }
    EXPECT_FALSE(cipher.Initialized());
  }
}

TEST(Twofish, UnkeyedCipherRefusesBlocksAndWritesNothing) {
  TTwofish cipher;
  const auto key = FromHex("0123456789ABCDEFFEDCBA9876543210");
  std::uint8_t in[16] = {}, out[16];
  for (bool keyedThenWiped : {false, true}) {
    if (keyedThenWiped) {
      cipher.SetupKey(key.data(), 128, nullptr);
      cipher.Wipe();
    }
    std::memset(out, 0x3C, sizeof out);
    for (auto op : {&TTwofish::EncipherBlock, &TTwofish::DecipherBlock}) {
      try {
        (cipher.*op)(in, out);
        ADD_FAILURE() << "no exception";
      } catch (const EBlockCipherError& e) {
        EXPECT_STREQ(e.what(), "Cipher not initialized");
      }
    }
    EXPECT_EQ(ToHex(out, 16), "3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C3C");
  }
}

// The interleaved multi-block path must agree with the one-block path for
// every count, including the blocks left over after the groups.
TEST(Twofish, BlockRunsMatchSingleBlocks) {
  TTwofish cipher;
  const auto key = FromHex("000102030405060708090A0B0C0D0E0F1011121314151617");
  cipher.SetupKey(key.data(), 192, nullptr);
  for (std::size_t blocks = 0; blocks <= 7; ++blocks) {
    std::vector<std::uint8_t> data(blocks * 16), expected(blocks * 16);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7 + blocks);
    for (std::size_t b = 0; b < blocks; ++b) cipher.EncipherBlock(&data[16 * b], &expected[16 * b]);
    auto work = data;
    cipher.EncipherBlocks(work.data(), work.data(), blocks);
    EXPECT_EQ(work, expected) << blocks;
    cipher.DecipherBlocks(work.data(), work.data(), blocks);
    EXPECT_EQ(work, data) << blocks;
  }
}

// The shared MDS tables are built by whichever instance comes first; instances
// created at the same moment on several threads must all see complete tables.
TEST(Twofish, InstancesCreatedOnSeveralThreadsAgree) {
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (auto& result : results)
    threads.emplace_back([&result] {
      TTwofish cipher;
      const std::vector<std::uint8_t> zero(16);
      cipher.SetupKey(zero.data(), 128, nullptr);
      result = EncipherHex(cipher, zero);
    });
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_EQ(result, "9F589F5CF6122C32B6BFEC2F2AE8C35A");
}

}  // namespace
}  // namespace quillock
