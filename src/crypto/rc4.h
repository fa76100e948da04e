#pragma once
// RC4, the one stream cipher. Every buffer call starts its two indices at zero
// while the permutation carries over from call to call; containers written
// with algorithm index 7 depend on that.

#include <array>
#include <cstdint>
#include <string_view>

#include "crypto/cipher.h"

namespace quillock {

class TRC4 final : public TCipher {
 public:
  static constexpr int kId = 19;
  static constexpr std::string_view kAlgorithm = "RC4";
  static constexpr int kMaxKeySize = 2048;
  static bool RunSelfCheck();

  TRC4();
  ~TRC4() override;

  const CipherClass& Class() const override { return CipherClassOf<TRC4>(); }
  void SetupKey(const void* key, std::uint32_t sizeInBits, const void* initialVector) override;
  void Wipe() override;
  void RestartChain() override;
  void EncipherBuffer(const void* in, void* out, std::size_t count) override;
  void DecipherBuffer(const void* in, void* out, std::size_t count) override;

 private:
  std::array<std::uint8_t, 256> state_;
  std::array<std::uint8_t, 256> saved_;
};

}  // namespace quillock
