#pragma once
// Rijndael, the Advanced Encryption Standard (128-bit block; 128-, 192- or
// 256-bit keys with 10, 12 or 14 rounds): algorithm index 9. The program keys
// it with a 16-byte digest, so it always runs with ten rounds there.
//
// The rounds run on the processor's AES instructions where it has them and on
// lookup tables otherwise; both read the same round keys and give the same bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/blockcipher.h"

namespace quillock {

// The code that runs the rounds, slowest first.
enum class RijndaelEngine {
  Tables,  // portable lookup tables
  AesNi,   // AES instructions on one 128-bit register per block
  Vaes,    // AES instructions on 512-bit registers, four blocks each, for runs of blocks
};

class Rijndael final : public ConcreteCipher<Rijndael, BlockCipher128> {
 public:
  static constexpr int kLibraryId = 9;
  static constexpr std::string_view kAlgorithm = "Rijndael";
  static constexpr int kMaxKeySize = 256;
  static bool RunSelfCheck();

  // The fastest engine this processor supports.
  static RijndaelEngine FastestEngine();

  // An engine the processor lacks is replaced by the fastest one it has; the
  // tests ask for each engine in turn.
  explicit Rijndael(RijndaelEngine engine = FastestEngine());

  void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) override;
  void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  bool EncipherCbcRun(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                      std::size_t blocks) override;
  bool DecipherCbcRun(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                      std::size_t blocks) override;

  RijndaelEngine Engine() const { return engine_; }
  // Rounds of the current key (10, 12 or 14); 0 when not keyed.
  std::uint32_t Rounds() const { return Initialized() ? RoundCount : 0; }


 private:
  // Fifteen round keys, each four column words followed by four unused zero words.
  using RoundKeys = std::uint32_t[15][8];

  void EncryptWithTables(const std::uint8_t* in, std::uint8_t* out) const;
  void DecryptWithTables(const std::uint8_t* in, std::uint8_t* out) const;
  void InvertRoundKeys();

  std::uint32_t RoundCount = 0;
  alignas(64) KeyArray<RoundKeys> EncRoundKeys{keyMaterial_};
  // The round keys of the equivalent inverse cipher: keys 1 to Nr-1 have
  // their columns unmixed, so decryption runs at the cost of encryption.
  alignas(64) KeyArray<RoundKeys> DecRoundKeys{keyMaterial_};
  RijndaelEngine engine_;
};

}  // namespace quillock
