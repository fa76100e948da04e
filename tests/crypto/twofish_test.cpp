#include "crypto/twofish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "block_cipher_checks.h"

namespace quillock {
namespace {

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
  Twofish cipher;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    const auto key = FromHex(c.key);
    cipher.SetupKey(key.data(), c.bits, nullptr);
    ExpectKnownAnswer(cipher, c.plain, c.cipher);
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
  Twofish cipher;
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
  EXPECT_TRUE(Twofish::RunSelfCheck());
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
    Twofish odd, reference;
    odd.SetupKey(key.data(), c.bits, nullptr);
    reference.SetupKey(padded.data(), c.paddedBits, nullptr);
    EXPECT_EQ(EncipherHex(odd, plain), EncipherHex(reference, plain)) << c.bits;
  }
  // Four bits hold no whole key byte: the all-zero 128-bit key.
  Twofish cipher;
  cipher.SetupKey(key.data(), 4, nullptr);
  EXPECT_EQ(EncipherHex(cipher, std::vector<std::uint8_t>(16)), "9F589F5CF6122C32B6BFEC2F2AE8C35A");

  for (std::uint32_t bits : {0u, 2u, 130u, 260u}) ExpectKeySizeRefused(cipher, key.data(), bits);
}

TEST(Twofish, UnkeyedCipherRefusesBlocksAndWritesNothing) {
  Twofish cipher;
  ExpectFreshAndWipedRefuse(cipher, FromHex("0123456789ABCDEFFEDCBA9876543210"), 128);
}

// Every count, including the blocks left over after the interleaved groups.
TEST(Twofish, BlockRunsMatchSingleBlocks) {
  Twofish cipher;
  const auto key = FromHex("000102030405060708090A0B0C0D0E0F1011121314151617");
  cipher.SetupKey(key.data(), 192, nullptr);
  for (std::size_t blocks = 0; blocks <= 7; ++blocks) {
    SCOPED_TRACE(blocks);
    Bytes data(blocks * 16);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7 + blocks);
    ExpectBlocksMatchSingleBlocks(cipher, data);
  }
}

// The shared MDS tables are built by whichever instance comes first; instances
// created at the same moment on several threads must all see complete tables.
TEST(Twofish, InstancesCreatedOnSeveralThreadsAgree) {
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (auto& result : results)
    threads.emplace_back([&result] {
      Twofish cipher;
      const std::vector<std::uint8_t> zero(16);
      cipher.SetupKey(zero.data(), 128, nullptr);
      result = EncipherHex(cipher, zero);
    });
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_EQ(result, "9F589F5CF6122C32B6BFEC2F2AE8C35A");
}

}  // namespace
}  // namespace quillock
