#pragma once
// Blowfish (64-bit block, 16 rounds, keys up to 448 bits): algorithm index 0,
// the program's default.

#include <cstdint>
#include <string_view>

#include "crypto/blockcipher.h"

namespace quillock {

// The code that runs CBC encryption, slowest first; both give the same bytes.
enum class BlowfishEngine {
  Portable,  // byte indices by shift and extension
  Bmi1,      // the third byte index by BMI1's bit-field extract, one instruction
};

class Blowfish final : public ConcreteCipher<Blowfish, BlockCipher64> {
 public:
  static constexpr int kLibraryId = 5;
  static constexpr std::string_view kAlgorithm = "Blowfish";
  static constexpr int kMaxKeySize = 448;
  static bool RunSelfCheck();

  // The fastest engine this processor supports.
  static BlowfishEngine FastestEngine();

  // An engine the processor lacks is replaced by the fastest one it has; the
  // tests ask for each engine in turn.
  explicit Blowfish(BlowfishEngine engine = FastestEngine());

  void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) override;
  void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  bool EncipherCbcRun(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                      std::size_t blocks) override;
  bool DecipherCbcRun(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                      std::size_t blocks) override;

  BlowfishEngine Engine() const { return engine_; }

 private:
  template <bool ExtractByte2 = false>
  void Encrypt(std::uint32_t& left, std::uint32_t& right) const;
  void Decrypt(std::uint32_t& left, std::uint32_t& right) const;
  template <bool ExtractByte2 = false>
  std::uint32_t F(std::uint32_t x) const;
  // CBC blocks with the chaining value l, r kept in registers throughout.
  template <bool ExtractByte2>
  void EncryptChain(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks, std::uint32_t& l,
                    std::uint32_t& r) const;
  void DecryptFour(const std::uint8_t* in, std::uint32_t (&l)[4], std::uint32_t (&r)[4]) const;

  KeyArray<std::uint32_t[4][256], 0xFF> SBoxes{keyMaterial_};
  KeyArray<std::uint32_t[18], 0xFF> PArray{keyMaterial_};
  BlowfishEngine engine_;
};

}  // namespace quillock
