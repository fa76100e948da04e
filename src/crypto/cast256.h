#pragma once
// CAST-256 (128-bit block, 48 rounds as 12 quad-rounds, keys up to 256 bits):
// algorithm index 2. Words are read most significant byte first.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/blockcipher.h"

namespace quillock {

class Cast256 final : public ConcreteCipher<Cast256, BlockCipher128> {
 public:
  static constexpr int kLibraryId = 15;
  static constexpr std::string_view kAlgorithm = "Cast256";
  static constexpr int kMaxKeySize = 256;
  static bool RunSelfCheck();


  void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) override;
  void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  bool EncipherCbcRun(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                      std::size_t blocks) override;

 private:
  // Rotation keys (only the low five bits are ever set) and masking keys of
  // the 12 quad-rounds.
  KeyArray<std::uint32_t[12][4], 0xFF> Kr{keyMaterial_};
  KeyArray<std::uint32_t[12][4], 0xFF> Km{keyMaterial_};
};

}  // namespace quillock
