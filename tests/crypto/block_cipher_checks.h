#pragma once
// Checks every block cipher must pass, written once for BlockCipher so each
// cipher's test file holds only its own vectors and key rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/blockcipher.h"
#include "crypto/errors.h"
#include "test_hex.h"

namespace quillock {

inline std::size_t BlockBytes(const BlockCipher& cipher) { return std::size_t(cipher.BlockSize() / 8); }

// One block enciphered by a keyed cipher, as hex.
inline std::string EncipherHex(BlockCipher& cipher, const std::uint8_t* plain) {
  std::uint8_t out[16];
  cipher.EncipherBlock(plain, out);
  return ToHex(out, BlockBytes(cipher));
}

inline std::string EncipherHex(BlockCipher& cipher, const std::vector<std::uint8_t>& plain) {
  return EncipherHex(cipher, plain.data());
}

// Keys the cipher, then enciphers one block.
inline std::string EncipherHex(BlockCipher& cipher, const std::vector<std::uint8_t>& key,
                               std::uint32_t bits, const std::vector<std::uint8_t>& plain) {
  cipher.SetupKey(key.data(), bits, nullptr);
  return EncipherHex(cipher, plain);
}

// A known answer under the cipher's current key, both ways, out of place and
// in place (the block code must not read a byte it has already written).
inline void ExpectKnownAnswer(BlockCipher& cipher, const char* plainHex, const char* cipherHex) {
  const std::size_t size = BlockBytes(cipher);
  const auto plain = FromHex(plainHex), expected = FromHex(cipherHex);
  ASSERT_EQ(plain.size(), size);
  std::uint8_t out[16], back[16], inPlace[16];
  cipher.EncipherBlock(plain.data(), out);
  EXPECT_EQ(ToHex(out, size), cipherHex);
  cipher.DecipherBlock(expected.data(), back);
  EXPECT_EQ(ToHex(back, size), plainHex);
  std::copy(plain.begin(), plain.end(), inPlace);
  cipher.EncipherBlock(inPlace, inPlace);
  EXPECT_EQ(ToHex(inPlace, size), cipherHex);
  cipher.DecipherBlock(inPlace, inPlace);
  EXPECT_EQ(ToHex(inPlace, size), plainHex);
}

// The multi-block operations work on several blocks in step; every block,
// including a remainder that does not fill a group, must come out as the
// one-block operation gives it, out of place and in place, both ways.
inline void ExpectBlocksMatchSingleBlocks(BlockCipher& cipher, const std::vector<std::uint8_t>& plain) {
  const std::size_t size = BlockBytes(cipher), blocks = plain.size() / size;
  std::vector<std::uint8_t> expected(plain.size());
  for (std::size_t b = 0; b < blocks; ++b) cipher.EncipherBlock(&plain[size * b], &expected[size * b]);

  std::vector<std::uint8_t> apart(plain.size()), work = plain;
  cipher.EncipherBlocks(plain.data(), apart.data(), blocks);
  EXPECT_EQ(ToHex(apart), ToHex(expected)) << "out of place";
  cipher.EncipherBlocks(work.data(), work.data(), blocks);
  EXPECT_EQ(ToHex(work), ToHex(expected)) << "in place";

  std::vector<std::uint8_t> back(plain.size());
  cipher.DecipherBlocks(work.data(), back.data(), blocks);
  EXPECT_EQ(ToHex(back), ToHex(plain)) << "out of place";
  cipher.DecipherBlocks(work.data(), work.data(), blocks);
  EXPECT_EQ(ToHex(work), ToHex(plain)) << "in place";
}

// Runs `operation`, which must throw "Cipher not initialized" and leave the
// `size` bytes at `out` as they were.
template <class Operation>
void ExpectRefused(Operation operation, const std::uint8_t* out, std::size_t size) {
  const std::string before = ToHex(out, size);
  try {
    operation();
    ADD_FAILURE() << "no exception";
  } catch (const BlockCipherError& e) {
    EXPECT_STREQ(e.what(), "Cipher not initialized");
  }
  EXPECT_EQ(ToHex(out, size), before) << "output written";
}

// An unkeyed or wiped cipher refuses every block operation and writes nothing.
inline void ExpectBlockOperationsRefused(BlockCipher& cipher) {
  const std::size_t blocks = 64 / BlockBytes(cipher);
  std::uint8_t in[64] = {}, out[64];
  std::memset(out, 0x5A, sizeof out);
  SCOPED_TRACE("unkeyed cipher");
  ExpectRefused([&] { cipher.EncipherBlock(in, out); }, out, sizeof out);
  ExpectRefused([&] { cipher.DecipherBlock(in, out); }, out, sizeof out);
  ExpectRefused([&] { cipher.EncipherBlocks(in, out, 1); }, out, sizeof out);
  ExpectRefused([&] { cipher.DecipherBlocks(in, out, 1); }, out, sizeof out);
  ExpectRefused([&] { cipher.EncipherBlocks(in, out, blocks); }, out, sizeof out);
  ExpectRefused([&] { cipher.DecipherBlocks(in, out, blocks); }, out, sizeof out);
}

// The same for a cipher just made and for one keyed and then wiped.
inline void ExpectFreshAndWipedRefuse(BlockCipher& cipher, const std::vector<std::uint8_t>& key,
                                      std::uint32_t bits) {
  ExpectBlockOperationsRefused(cipher);
  cipher.SetupKey(key.data(), bits, nullptr);
  cipher.Wipe();
  EXPECT_FALSE(cipher.Initialized());
  ExpectBlockOperationsRefused(cipher);
}

// A key size SetupKey must refuse, leaving the cipher unkeyed.
inline void ExpectKeySizeRefused(BlockCipher& cipher, const std::uint8_t* key, std::uint32_t bits) {
  try {
    cipher.SetupKey(key, bits, nullptr);
    ADD_FAILURE() << bits << " bits accepted";
  } catch (const CipherError& e) {
    EXPECT_STREQ(e.what(), "Invalid key size") << bits;
  }
  EXPECT_FALSE(cipher.Initialized()) << bits;
}

// A key size that a fresh cipher of type Cipher accepts, becoming keyed, or
// refuses.
template <class Cipher>
void ExpectKeySizeAccepted(const std::uint8_t* key, std::uint32_t bits, bool accepted) {
  Cipher cipher;
  if (!accepted) return ExpectKeySizeRefused(cipher, key, bits);
  EXPECT_NO_THROW(cipher.SetupKey(key, bits, nullptr)) << bits;
  EXPECT_TRUE(cipher.Initialized()) << bits;
}

// A key size that must be refused (`sameAsHex` null) or encipher `plain` as
// the full-length key `sameAsHex` does.
template <class Cipher>
void ExpectKeySizeActsAs(const std::uint8_t* key, std::uint32_t bits, const char* sameAsHex,
                         std::uint32_t fullBits, const std::vector<std::uint8_t>& plain) {
  Cipher cipher;
  if (!sameAsHex) return ExpectKeySizeRefused(cipher, key, bits);
  Cipher reference;
  const auto full = FromHex(sameAsHex);
  cipher.SetupKey(key, bits, nullptr);
  reference.SetupKey(full.data(), fullBits, nullptr);
  EXPECT_EQ(EncipherHex(cipher, plain), EncipherHex(reference, plain)) << bits;
}

}  // namespace quillock
