#pragma once
// RC4, the one stream cipher. Every buffer call starts its two indices at zero
// while the permutation carries over from call to call; containers written
// with algorithm index 7 depend on that.

#include <array>
#include <cstdint>
#include <string_view>

#include "crypto/cipher.h"

namespace quillock {

class Rc4 final : public ConcreteCipher<Rc4, Cipher> {
 public:
  static constexpr int kLibraryId = 19;
  static constexpr std::string_view kAlgorithm = "RC4";
  static constexpr int kMaxKeySize = 2048;
  static bool RunSelfCheck();

  void SetupKey(const void* key, std::uint32_t sizeInBits, const void* initialVector) override;
  void RestartChain() override;
  void EncipherBuffer(const void* in, void* out, std::size_t count) override;
  void DecipherBuffer(const void* in, void* out, std::size_t count) override;

 private:
  KeyArray<std::uint8_t[256], 0xFF> state_{keyMaterial_};
  KeyArray<std::uint8_t[256], 0xFF> saved_{keyMaterial_};
};

}  // namespace quillock
