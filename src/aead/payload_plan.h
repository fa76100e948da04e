#pragma once
// How a payload divides into chunks and the chunks into batches: shared by
// the sealing and opening sides, and by tests that need more chunks than
// one batch holds.

#include <cstddef>
#include <cstdint>

namespace quillock::aead {

struct ChunkPlan {
  std::size_t plainChunk = 0;   // 2^chunkLog2, the plaintext of every chunk but the last
  std::uint64_t count = 0;      // at least 1: an empty file is one empty chunk
  std::size_t lastPlain = 0;    // the last chunk's plaintext size

  std::size_t PlainSizeOf(std::uint64_t index) const {
    return index + 1 == count ? lastPlain : plainChunk;
  }
  std::size_t SealedSlot() const;  // plaintext of a whole chunk plus its tag
};

ChunkPlan PlanForPlain(std::uint64_t plainSize, unsigned chunkLog2);

// Chunks read, sealed and written together: about 1 MiB, and at least one
// chunk per processing thread.
std::size_t ChunksPerBatch(unsigned chunkLog2);

}  // namespace quillock::aead
