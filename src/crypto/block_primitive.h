#pragma once
// A block cipher as the chaining modes see it: a key schedule and the
// transform of whole blocks, nothing about vectors, chains or modes. Every
// operation a cipher must have is pure virtual, so a cipher that leaves one
// out does not compile.

#include <cstddef>
#include <cstdint>

namespace quillock {

class BlockPrimitive {
 public:
  virtual ~BlockPrimitive() = default;

  // Builds the schedule from a key whose size the caller has already checked.
  virtual void ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) = 0;

  // One block; in and out may be the same buffer.
  virtual void EncipherBlock(const std::uint8_t* in, std::uint8_t* out) = 0;
  virtual void DecipherBlock(const std::uint8_t* in, std::uint8_t* out) = 0;
  // Independent blocks, one after another; in and out may be the same buffer.
  // The modes use these wherever blocks do not depend on each other, so a
  // cipher can work on several at once.
  virtual void EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) = 0;
  virtual void DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) = 0;

  // Optional: cipher block chaining over whole blocks in the cipher's own
  // code, where keeping the chaining value in registers (or the processor's
  // AES instructions) beats one call per block. chain holds the block before
  // the first one and is left holding the last ciphertext block; in and out
  // may be the same buffer. A cipher without such code answers false and
  // leaves everything as it was; the mode then runs its own loop.
  virtual bool EncipherCbcRun(std::uint8_t* /*chain*/, const std::uint8_t* /*in*/,
                              std::uint8_t* /*out*/, std::size_t /*blocks*/) {
    return false;
  }
  virtual bool DecipherCbcRun(std::uint8_t* /*chain*/, const std::uint8_t* /*in*/,
                              std::uint8_t* /*out*/, std::size_t /*blocks*/) {
    return false;
  }
};

}  // namespace quillock
