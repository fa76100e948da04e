#pragma once
// Serpent (128-bit block, 32 rounds, keys up to 256 bits): algorithm index 11.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/blockcipher.h"

namespace quillock {

// How the multi-block operations work: one block at a time, or many at once in
// the processor's vector registers, one block per 32-bit lane.
enum class TSerpentWidePath { Scalar, Sse2, Avx2 };

class TSerpent final : public TBlockCipher128 {
 public:
  static constexpr int kId = 26;
  static constexpr std::string_view kAlgorithm = "Serpent";
  static constexpr int kMaxKeySize = 256;
  static bool RunSelfCheck();

  // The widest path this processor runs.
  static TSerpentWidePath BestWidePath();

  TSerpent();
  ~TSerpent() override;

  const CipherClass& Class() const override { return CipherClassOf<TSerpent>(); }
  void Wipe() override;
  void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) override;
  void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;

  // Chooses the path of the multi-block operations; every path gives the same
  // bytes. Returns false, and keeps the current path, when the processor
  // lacks the instructions. New instances take BestWidePath().
  bool SelectWidePath(TSerpentWidePath path);
  TSerpentWidePath WidePath() const { return widePath_; }

 private:
  // K0..K32, each as the four words X0..X3 they are combined with.
  std::uint32_t RoundKeys[33][4];
  TSerpentWidePath widePath_;
};

}  // namespace quillock
