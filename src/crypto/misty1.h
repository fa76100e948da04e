#pragma once
// MISTY1 (64-bit block, 128-bit key, 8 rounds of FO with FL layers):
// algorithm index 5.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/blockcipher.h"

namespace quillock {

class Misty1 final : public ConcreteCipher<Misty1, BlockCipher64> {
 public:
  static constexpr int kLibraryId = 11;
  static constexpr std::string_view kAlgorithm = "Misty1";
  static constexpr int kMaxKeySize = 128;
  static bool RunSelfCheck();


  void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) override;
  void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;

 private:
  // The words one FO call uses, in the order it uses them: three
  // (input key, FI key) pairs and the final output key.
  struct FoKeys {
    std::uint32_t ko1, ki1, ko2, ki2, ko3, ki3, ko4;
  };
  // The AND and OR keys of one FL call.
  struct FlKeys {
    std::uint32_t andKey, orKey;
  };

  // Blocks per pass of the multi-block operations.
  static constexpr std::size_t kInterleave = 4;

  template <std::size_t N>
  void EncipherRun(const std::uint8_t* in, std::uint8_t* out) const;
  template <std::size_t N>
  void DecipherRun(const std::uint8_t* in, std::uint8_t* out) const;

  KeyArray<std::uint32_t[8]> MistyKey{keyMaterial_};       // K[0..7], 16-bit words
  KeyArray<std::uint32_t[8]> MistyKeyPrime{keyMaterial_};  // K'[i] = FI(K[i], K[i+1 mod 8])
  // K and K' rearranged per FO and FL call, so the rounds read them in order.
  KeyArray<FoKeys[8]> foKeys_{keyMaterial_};
  KeyArray<FlKeys[10]> flKeys_{keyMaterial_};
};

}  // namespace quillock
