#pragma once
// Block ciphers: the initial vector and running chaining value, key set-up
// around each cipher's own schedule, and the five chaining modes.
//
// A concrete cipher derives from ConcreteCipher<itself, BlockCipher64 or
// BlockCipher128> and supplies the block primitive (ExpandKey, EncipherBlock,
// DecipherBlock, EncipherBlocks, DecipherBlocks, optionally the fused CBC
// runs), its class values and RunSelfCheck, and keeps its schedules in
// KeyArrays bound to keyMaterial_. The vectors and the modes are the base's;
// the modes themselves are small classes of their own (chaining_modes.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/block_primitive.h"
#include "crypto/chaining_modes.h"
#include "crypto/cipher.h"

namespace quillock {

enum class Chaining { Cbc, Cfb8, CfbBlock, Ofb, Ctr };

// The primitive comes first so that the modes' per-block calls reach the
// cipher without a this-adjusting step.
class BlockCipher : public BlockPrimitive, public Cipher {
 public:
  Chaining CipherMode = Chaining::Cbc;

  virtual void SetChainValue(const void* block) = 0;
  virtual void GetChainValue(void* block) = 0;

  // The ten mode operations, callable whatever CipherMode says.
  virtual void EncipherCBC(const void* in, void* out, std::size_t count) = 0;
  virtual void DecipherCBC(const void* in, void* out, std::size_t count) = 0;
  virtual void EncipherCFB8(const void* in, void* out, std::size_t count) = 0;
  virtual void DecipherCFB8(const void* in, void* out, std::size_t count) = 0;
  virtual void EncipherCFBBlock(const void* in, void* out, std::size_t count) = 0;
  virtual void DecipherCFBBlock(const void* in, void* out, std::size_t count) = 0;
  virtual void EncipherOFB(const void* in, void* out, std::size_t count) = 0;
  virtual void DecipherOFB(const void* in, void* out, std::size_t count) = 0;
  virtual void EncipherCTR(const void* in, void* out, std::size_t count) = 0;
  virtual void DecipherCTR(const void* in, void* out, std::size_t count) = 0;

  void EncipherBuffer(const void* in, void* out, std::size_t count) override;
  void DecipherBuffer(const void* in, void* out, std::size_t count) override;

  // The text helpers always use byte-wise cipher feedback, whatever CipherMode says.
  std::string EncipherText(std::string_view text) override;
  std::string DecipherText(std::string_view base64) override;

 protected:
  // Raises "Cipher not initialized" unless the cipher is keyed.
  void CheckKeyed() const;
};

// The two block lengths: 8 bytes (BlockCipher64) and 16 bytes (BlockCipher128).
template <std::size_t B>
class SizedBlockCipher : public BlockCipher {
 public:
  static constexpr int kBlockSize = int(B * 8);
  static constexpr std::size_t kBlockBytes = B;
  using Block = std::array<std::uint8_t, B>;

  SizedBlockCipher();
  ~SizedBlockCipher() override;

  void SetupKey(const void* key, std::uint32_t sizeInBits, const void* initialVector) override;
  void Wipe() override;
  void RestartChain() final;
  void SetChainValue(const void* block) final;
  void GetChainValue(void* block) final;

  void EncipherCBC(const void* in, void* out, std::size_t count) final;
  void DecipherCBC(const void* in, void* out, std::size_t count) final;
  void EncipherCFB8(const void* in, void* out, std::size_t count) final;
  void DecipherCFB8(const void* in, void* out, std::size_t count) final;
  void EncipherCFBBlock(const void* in, void* out, std::size_t count) final;
  void DecipherCFBBlock(const void* in, void* out, std::size_t count) final;
  void EncipherOFB(const void* in, void* out, std::size_t count) final;
  void DecipherOFB(const void* in, void* out, std::size_t count) final;
  void EncipherCTR(const void* in, void* out, std::size_t count) final;
  void DecipherCTR(const void* in, void* out, std::size_t count) final;

  const Block& InitialVector() const { return initialVector_; }

  // One known answer of a self check: keys the cipher, enciphers plain,
  // deciphers the result in place and wipes; true when both directions match.
  bool PassesKnownAnswer(const void* key, std::uint32_t sizeInBits, const std::uint8_t* plain,
                         const std::uint8_t* expected);

 private:
  Block initialVector_;
  Block chainValue_;
  CbcMode<B> cbc_{*this, chainValue_};
  CfbByteMode<B> cfbByte_{*this, chainValue_};
  CfbBlockMode<B> cfbBlock_{*this, chainValue_};
  OfbMode<B> ofb_{*this, chainValue_};
  CtrMode<B> ctr_{*this, chainValue_};
};

extern template class SizedBlockCipher<8>;
extern template class SizedBlockCipher<16>;

using BlockCipher64 = SizedBlockCipher<8>;
using BlockCipher128 = SizedBlockCipher<16>;

}  // namespace quillock
