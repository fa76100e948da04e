#pragma once
// RC6-32/20/b (128-bit block, 20 rounds, keys up to 256 bytes): algorithm index 8.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/blockcipher.h"

namespace quillock {

class Rc6 final : public ConcreteCipher<Rc6, BlockCipher128> {
 public:
  static constexpr int kLibraryId = 4;
  static constexpr std::string_view kAlgorithm = "RC6";
  static constexpr int kMaxKeySize = 2048;
  static bool RunSelfCheck();


  void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) override;
  void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;

 private:
  static constexpr int kRounds = 20;
  static constexpr int kKeyWords = 2 * kRounds + 4;

  KeyArray<std::uint32_t[kKeyWords], 0xFF> KeyTable{keyMaterial_};
  // 2S[i] + 1 for each round key, which encryption adds alongside S[i].
  KeyArray<std::uint32_t[kKeyWords], 0xFF> KeyTableOdd{keyMaterial_};
};

}  // namespace quillock
