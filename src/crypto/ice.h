#pragma once
// ICE, the Information Concealment Engine (64-bit block): a Feistel network
// whose round function mixes a key-dependent bit permutation (the salt) with
// four 10-bit-input S-boxes. IceBase holds the machinery shared by every
// level of the cipher; Ice is level 1: 16 rounds and a 64-bit key.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/blockcipher.h"

namespace quillock {

class IceBase : public BlockCipher64 {
 public:
  void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;

 protected:
  // One subkey: val0 and val1 are mixed into the two halves of the expanded
  // round input, val2 is the salt mask that swaps bits between them.
  struct Subkey {
    std::uint32_t val[3];
  };
  static constexpr int kMaxSubkeys = 32;

  // Makes sure the process-wide S-boxes exist (built on first use, once).
  IceBase();

  // Builds eight subkeys from position first, consuming bits of the four
  // 16-bit key words kb in the order the rotation list gives.
  void BuildSubkeys(std::uint16_t kb[4], int first, const int rotation[8]);
  // Derives the round keys the block transforms read from the first
  // RoundCount subkeys; called once the schedule is built.
  void SplitSubkeys();

  std::int32_t RoundCount = 0;
  KeyArray<Subkey[kMaxSubkeys]> KeySchedule{keyMaterial_};

 private:
  // A subkey cut into the 10-bit pieces that meet the four S-box indices.
  struct RoundKey {
    std::uint32_t saltHigh, saltLow, key0High, key0Low, key1High, key1Low;
  };
  static constexpr std::size_t kInterleave = 4;

  static std::uint32_t F(std::uint32_t p, const RoundKey& k);
  template <std::size_t N>
  void EncipherRun(const std::uint8_t* in, std::uint8_t* out) const;
  template <std::size_t N>
  void DecipherRun(const std::uint8_t* in, std::uint8_t* out) const;

  KeyArray<RoundKey[kMaxSubkeys]> roundKeys_{keyMaterial_};
};

class Ice final : public ConcreteCipher<Ice, IceBase> {
 public:
  static constexpr int kLibraryId = 20;
  static constexpr std::string_view kAlgorithm = "Ice";
  static constexpr int kMaxKeySize = 64;
  static bool RunSelfCheck();

  Ice() = default;

  void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) override;
};

// The four S-boxes S0..S3 shared by all ICE instances; built on first call.
// Exposed so that tests can see that every instance uses the same tables.
const std::uint32_t (&IceSBoxes())[4][1024];

}  // namespace quillock
