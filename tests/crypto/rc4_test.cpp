/*
 * Checks Rc4 with single buffer calls and with streams. OneCall gives the reference output, and
 * the other tests compare chunked, empty, restarted and wiped use with what a freshly keyed cipher
 * should do. The cipher's table changes as data passes through, so repeating or undoing a run on
 * the same object needs RestartChain first.
 */
#include "crypto/rc4.h"

#include <gtest/gtest.h>

#include "crypto/errors.h"
#include "test_hex.h"

namespace quillock {
namespace {

// The reference: one call over all the data is standard RC4.
std::vector<std::uint8_t> OneCall(const std::vector<std::uint8_t>& key, std::vector<std::uint8_t> data) {
  // A new cipher for each call keeps earlier data from affecting the result; data is a copy and is
  // enciphered in place.
  Rc4 rc4;
  rc4.SetupKey(key.data(), std::uint32_t(key.size() * 8), nullptr);
  rc4.EncipherBuffer(data.data(), data.data(), data.size());
  return data;
}

TEST(RC4, PublishedVectorAndSelfCheck) {
  EXPECT_TRUE(Rc4::RunSelfCheck());
  EXPECT_EQ(ToHex(OneCall(FromHex("618A63D2FB"), FromHex("DCEE4CF92C"))), "F13829C9DE");
  EXPECT_EQ(ToHex(OneCall(FromHex("0123456789ABCDEF"), FromHex("0123456789ABCDEF"))), "75B7878099E0C596");
}

TEST(RC4, EachChunkRestartsTheIndicesOnTheCarriedTable) {
  const auto key = FromHex("00112233445566778899AABBCCDDEEFF");
  std::vector<std::uint8_t> plain(20000);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = std::uint8_t(i * 13);
  const auto continuous = OneCall(key, plain);

  Rc4 rc4;
  rc4.SetupKey(key.data(), 128, nullptr);
  MemorySource source(plain.data(), plain.size());
  MemorySink sink;
  ASSERT_EQ(rc4.EncipherStream(source, sink, plain.size()), plain.size());
  const auto& chunked = sink.bytes;
  EXPECT_TRUE(std::equal(chunked.begin(), chunked.begin() + 8192, continuous.begin()));
  // The first 8192 bytes agree because the indices start at zero in both runs. From there the
  // stream resets them while the single call carries on, so the rest must differ somewhere.
  EXPECT_FALSE(std::equal(chunked.begin() + 8192, chunked.end(), continuous.begin() + 8192));

  // Deciphering must start from the table as the key set it up, and must use the same chunks to
  // meet the same index resets.
  rc4.RestartChain();
  MemorySource back(chunked.data(), chunked.size());
  MemorySink restored;
  rc4.DecipherStream(back, restored, chunked.size());
  EXPECT_EQ(restored.bytes, plain);
}

TEST(RC4, EmptyCallsChangeNothing) {
  const auto key = FromHex("0102030405");
  Rc4 a, b;
  a.SetupKey(key.data(), 40, nullptr);
  // b never gets the empty call, so equal output later shows that the call left the state of a
  // untouched.
  b.SetupKey(key.data(), 40, nullptr);
  std::uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  a.EncipherBuffer(out, out, 0);
  EXPECT_EQ(ToHex(out, 4), "AAAAAAAA");
  // Zero input makes the output the key stream itself.
  std::uint8_t x[16] = {}, y[16] = {};
  a.EncipherBuffer(x, x, 16);
  b.EncipherBuffer(y, y, 16);
  EXPECT_EQ(ToHex(x, 16), ToHex(y, 16));
}

TEST(RC4, KeyBytesAreUsedCyclically) {
  const auto key16 = FromHex("000102030405060708090A0B0C0D0E0F");
  auto key32 = key16;
  key32.insert(key32.end(), key16.begin(), key16.end());
  // 300 bytes take the stream past the 256 entries of the table.
  const std::vector<std::uint8_t> zeros(300, 0);
  EXPECT_EQ(OneCall(key16, zeros), OneCall(key32, zeros));
}

TEST(RC4, RestartReproducesAndWipeRefuses) {
  const auto key = FromHex("0102030405060708");
  Rc4 rc4;
  rc4.SetupKey(key.data(), 64, nullptr);
  std::uint8_t first[32] = {}, second[32] = {};
  rc4.EncipherBuffer(first, first, 32);
  rc4.RestartChain();
  rc4.EncipherBuffer(second, second, 32);
  EXPECT_EQ(ToHex(first, 32), ToHex(second, 32));
  rc4.Wipe();
  try {
    rc4.EncipherBuffer(first, second, 32);
    FAIL();
  } catch (const CipherError& e) {
    EXPECT_STREQ(e.what(), "Cipher not initialized");
  }
  // A 4-bit key holds no whole byte: refused rather than dividing by zero.
  EXPECT_THROW(rc4.SetupKey(key.data(), 4, nullptr), CipherError);
  // The refused key must leave the wiped cipher without a key.
  EXPECT_FALSE(rc4.Initialized());
}

}  // namespace
}  // namespace quillock
