#pragma once
// RC2 (64-bit block of four 16-bit words, keys of 1 to 128 bytes):
// algorithm index 6. The effective key length is always 1024 bits.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/blockcipher.h"

namespace quillock {

class Rc2 final : public ConcreteCipher<Rc2, BlockCipher64> {
 public:
  static constexpr int kLibraryId = 1;
  static constexpr std::string_view kAlgorithm = "RC2";
  static constexpr int kMaxKeySize = 1024;
  static bool RunSelfCheck();


  void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) override;
  void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;

 private:
  KeyArray<std::uint16_t[64]> ExpandedKey{keyMaterial_};
};

}  // namespace quillock
