#pragma once
// Serpent (128-bit block, 32 rounds, keys up to 256 bits): algorithm index 11.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/blockcipher.h"

namespace quillock {

// The code that runs the rounds, slowest first; every engine gives the same bytes.
enum class SerpentEngine {
  Scalar,  // portable code, one block at a time
  Sse2,    // multi-block operations four blocks at once, one block per 32-bit lane
  Avx2,    // sixteen blocks at once, and single blocks with the and-not and
           // rotation instructions of BMI1/BMI2, which every AVX2 processor has
};

class Serpent final : public ConcreteCipher<Serpent, BlockCipher128> {
 public:
  static constexpr int kLibraryId = 26;
  static constexpr std::string_view kAlgorithm = "Serpent";
  static constexpr int kMaxKeySize = 256;
  static bool RunSelfCheck();

  // The fastest engine this processor supports.
  static SerpentEngine FastestEngine();

  // An engine the processor lacks is replaced by the fastest one it has; the
  // tests ask for each engine in turn.
  explicit Serpent(SerpentEngine engine = FastestEngine());

  void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) override;
  void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;

  SerpentEngine Engine() const { return engine_; }

 private:
  // K0..K32, each as the four words X0..X3 they are combined with.
  KeyArray<std::uint32_t[33][4]> RoundKeys{keyMaterial_};
  SerpentEngine engine_;
};

}  // namespace quillock
