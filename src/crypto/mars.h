#pragma once
// MARS (128-bit block, keys of one to 39 words): algorithm index 4. The key
// schedule is the 47-word one with seven stirring passes; the stirred words
// and the way the multiplication keys are fixed decide every ciphertext the
// program has written, so neither may drift towards other MARS variants.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/blockcipher.h"

namespace quillock {

class Mars final : public ConcreteCipher<Mars, BlockCipher128> {
 public:
  static constexpr int kLibraryId = 13;
  static constexpr std::string_view kAlgorithm = "Mars";
  static constexpr int kMaxKeySize = 1248;
  static bool RunSelfCheck();


  void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) override;
  void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;

 private:
  // K[0..3] whiten the input, K[4..35] are the core rounds' pairs (the odd
  // word of each pair multiplies), K[36..39] whiten the output.
  KeyArray<std::uint32_t[40], 0xFF> ExpandedKey{keyMaterial_};
};

// The key schedule and its mask on their own, so that they can be checked
// against other implementations of the block transform.
//
// Fills expanded from the whole 32-bit words among the first sizeInBits / 8
// key bytes; raises CipherError "Invalid key size" when there is no whole
// word or more than 39.
void MarsExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits, std::uint32_t (&expanded)[40]);

// The bits of w that lie inside a run of ten or more equal bits, less each
// run's end bits and bits 0 and 1. Beyond bit 31 the word counts as 0, so a
// run of zeros that reaches the top keeps bit 31.
std::uint32_t MarsMultiplierMask(std::uint32_t w);

}  // namespace quillock
