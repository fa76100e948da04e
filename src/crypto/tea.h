#pragma once
// The program's TEA (64-bit block, 128-bit key): algorithm index 10. It has
// TEA's shape, 32 cycles of two half-rounds around the running sum of
// 0x9E3779B9, but its round terms are added, not combined by XOR as in the
// published TEA. Containers written with index 10 need exactly these terms.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/blockcipher.h"

namespace quillock {

class Tea final : public ConcreteCipher<Tea, BlockCipher64> {
 public:
  static constexpr int kLibraryId = 25;
  static constexpr std::string_view kAlgorithm = "Tea";
  static constexpr int kMaxKeySize = 128;
  static bool RunSelfCheck();


  void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) override;
  void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;

 private:
  // k0..k3, each read big-endian from the zero-padded 16-byte key.
  KeyArray<std::uint32_t[4]> TeaKey{keyMaterial_};
};

}  // namespace quillock
