#pragma once
// The Data Encryption Standard and Triple DES in the encrypt-decrypt-encrypt
// form (64-bit block, keys up to 192 bits): algorithm index 12.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/blockcipher.h"

namespace quillock {

// The single-DES primitives shared by the DES-based ciphers.
class DesBase : public BlockCipher64 {
 protected:
  // 16 round subkeys of 48 bits, two words per round in the order the round
  // function consumes them.
  static constexpr std::size_t kScheduleWords = 32;

  static void BuildDesSchedule(const std::uint8_t key[8], std::uint32_t schedule[kScheduleWords]);
  // One DES operation under a prepared schedule; in and out may be the same buffer.
  static void DesEncipher(const std::uint32_t schedule[kScheduleWords], const std::uint8_t in[8],
                          std::uint8_t out[8]);
  static void DesDecipher(const std::uint32_t schedule[kScheduleWords], const std::uint8_t in[8],
                          std::uint8_t out[8]);
};

// Triple DES: E(key 3, D(key 2, E(key 1, block))). A 128-bit key gives the
// two-key form, the third key being the first.
class TripleDes final : public ConcreteCipher<TripleDes, DesBase> {
 public:
  static constexpr int kLibraryId = 24;
  static constexpr std::string_view kAlgorithm = "3DES";
  static constexpr int kMaxKeySize = 192;
  static bool RunSelfCheck();


  void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) override;
  void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;

 private:
  KeyArray<std::uint32_t[kScheduleWords]> Schedule1{keyMaterial_};
  KeyArray<std::uint32_t[kScheduleWords]> Schedule2{keyMaterial_};
  KeyArray<std::uint32_t[kScheduleWords]> Schedule3{keyMaterial_};
};

}  // namespace quillock
