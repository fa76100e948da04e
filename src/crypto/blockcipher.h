#pragma once
// Block ciphers: the initial vector and running chaining value, key set-up
// around each cipher's own schedule, and the five chaining modes.
//
// A concrete cipher derives from TBlockCipher64 or TBlockCipher128 and
// supplies ExpandKey, EncipherBlock, DecipherBlock, Wipe and RunSelfCheck.
// It may also override EncipherBlocks/DecipherBlocks, which the modes use
// wherever blocks are independent of each other (CBC and CFB decryption, CTR),
// to work on many blocks at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/cipher.h"

namespace quillock {

enum TCipherMode { cmCBC = 0, cmCFB8bit = 1, cmCFBblock = 2, cmOFB = 3, cmCTR = 4 };

class TBlockCipher : public TCipher {
 public:
  TCipherMode CipherMode = cmCBC;

  // Builds the cipher's schedule; called by SetupKey with the cipher already
  // marked keyed, and followed at once by EncipherBlock.
  virtual void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) {}
  virtual void SetChainValue(const void* block) {}
  virtual void GetChainValue(void* block) {}

  // One block; in and out may be the same buffer.
  virtual void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) {}
  virtual void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) {}
  // Independent blocks, one after another; in and out may be the same buffer.
  virtual void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {}
  virtual void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {}

  virtual void EncipherCBC(const void* in, void* out, std::size_t count) {}
  virtual void DecipherCBC(const void* in, void* out, std::size_t count) {}
  virtual void EncipherCFB8(const void* in, void* out, std::size_t count) {}
  virtual void DecipherCFB8(const void* in, void* out, std::size_t count) {}
  virtual void EncipherCFBBlock(const void* in, void* out, std::size_t count) {}
  virtual void DecipherCFBBlock(const void* in, void* out, std::size_t count) {}
  virtual void EncipherOFB(const void* in, void* out, std::size_t count) {}
  virtual void DecipherOFB(const void* in, void* out, std::size_t count) {}
  virtual void EncipherCTR(const void* in, void* out, std::size_t count) {}
  virtual void DecipherCTR(const void* in, void* out, std::size_t count) {}

  void EncipherBuffer(const void* in, void* out, std::size_t count) override;
  void DecipherBuffer(const void* in, void* out, std::size_t count) override;

  // The text helpers always use byte-wise cipher feedback, whatever CipherMode says.
  std::string EncipherText(std::string_view text) override;
  std::string DecipherText(std::string_view base64) override;

 protected:
  // Raises "Cipher not initialized" unless the cipher is keyed.
  void CheckKeyed() const;
};

// The two block lengths: 8 bytes (TBlockCipher64) and 16 bytes (TBlockCipher128).
template <std::size_t B>
class TBlockCipherSized : public TBlockCipher {
 public:
  static constexpr int kBlockSize = int(B * 8);
  static constexpr std::size_t kBlockBytes = B;
  using Block = std::array<std::uint8_t, B>;

  TBlockCipherSized();
  ~TBlockCipherSized() override;

  void SetupKey(const void* key, std::uint32_t sizeInBits, const void* initialVector) override;
  void Wipe() override;
  void RestartChain() override;
  void SetChainValue(const void* block) override;
  void GetChainValue(void* block) override;

  void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;
  void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) override;

  void EncipherCBC(const void* in, void* out, std::size_t count) override;
  void DecipherCBC(const void* in, void* out, std::size_t count) override;
  void EncipherCFB8(const void* in, void* out, std::size_t count) override;
  void DecipherCFB8(const void* in, void* out, std::size_t count) override;
  void EncipherCFBBlock(const void* in, void* out, std::size_t count) override;
  void DecipherCFBBlock(const void* in, void* out, std::size_t count) override;
  void EncipherOFB(const void* in, void* out, std::size_t count) override;
  void DecipherOFB(const void* in, void* out, std::size_t count) override;
  void EncipherCTR(const void* in, void* out, std::size_t count) override;
  void DecipherCTR(const void* in, void* out, std::size_t count) override;

  const Block& InitialVector() const { return initialVector_; }

  // One known answer of a self check: keys the cipher, enciphers plain,
  // deciphers the result in place and wipes; true when both directions match.
  bool PassesKnownAnswer(const void* key, std::uint32_t sizeInBits, const std::uint8_t* plain,
                         const std::uint8_t* expected);

 protected:
  // For ciphers that run a whole mode in their own code: the running value
  // they continue from and leave behind.
  Block& ChainValueRef() { return chainValue_; }
  // Combines a trailing partial block with E(ChainValue), as every mode does.
  void FinishPartial(const std::uint8_t* in, std::uint8_t* out, std::size_t rest);

 private:
  void CFB8(const std::uint8_t* in, std::uint8_t* out, std::size_t count, bool decipher);
  void CTR(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
  void IncrementCounter();

  Block initialVector_;
  Block chainValue_;
};

extern template class TBlockCipherSized<8>;
extern template class TBlockCipherSized<16>;

using TBlockCipher64 = TBlockCipherSized<8>;
using TBlockCipher128 = TBlockCipherSized<16>;

}  // namespace quillock
