#pragma once
// Twofish (128-bit block, 16 rounds, keys up to 256 bits): algorithm index 1.
// Fully keyed: key set-up tabulates the key-dependent function g into four
// word tables, so a round costs eight table lookups.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/blockcipher.h"

namespace quillock {

class TTwofish final : public TBlockCipher128 {
 public:
  static constexpr int kId = 6;
  static constexpr std::string_view kAlgorithm = "Twofish";
  static constexpr int kMaxKeySize = 256;
  static bool RunSelfCheck();

  TTwofish();
  ~TTwofish() override;

  const CipherClass& Class() const override { return CipherClassOf<TTwofish>(); }
  void Wipe() override;
  void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) override;
  void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;

 private:
  // K0..K3 input whitening, K4..K7 output whitening, then two keys per round.
  std::uint32_t SubKeys[40];
  // g(X) = KeySBoxes[0][byte 0 of X] ^ ... ^ KeySBoxes[3][byte 3 of X].
  alignas(64) std::uint32_t KeySBoxes[4][256];
};

}  // namespace quillock
