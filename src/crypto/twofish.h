#pragma once
// Twofish (128-bit block, 16 rounds, keys up to 256 bits): algorithm index 1.
// Fully keyed: key set-up tabulates the key-dependent function g into four
// word tables, so a round costs eight table lookups.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/blockcipher.h"

namespace quillock {

class Twofish final : public ConcreteCipher<Twofish, BlockCipher128> {
 public:
  static constexpr int kLibraryId = 6;
  static constexpr std::string_view kAlgorithm = "Twofish";
  static constexpr int kMaxKeySize = 256;
  static bool RunSelfCheck();

  // Makes sure the process-wide MDS tables exist (built on first use, once).
  Twofish();


  void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) override;
  void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;

 private:
  // K0..K3 input whitening, K4..K7 output whitening, then two keys per round.
  KeyArray<std::uint32_t[40], 0xFF> SubKeys{keyMaterial_};
  // g(X) = KeySBoxes[0][byte 0 of X] ^ ... ^ KeySBoxes[3][byte 3 of X].
  alignas(64) KeyArray<std::uint32_t[4][256], 0xFF> KeySBoxes{keyMaterial_};
};

}  // namespace quillock
