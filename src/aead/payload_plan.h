#pragma once
// How a payload divides into chunks and the chunks into batches: shared by
// the sealing and opening sides, and by tests that need more chunks than
// one batch holds.

#include <cstddef>
#include <cstdint>

namespace quillock::aead {

// The chunk sizes the format allows, as log2: 4 KiB to 16 MiB.
inline constexpr unsigned kMinChunkLog2 = 12;
inline constexpr unsigned kMaxChunkLog2 = 24;

struct ChunkPlan {
  std::size_t plainChunk = 0;   // 2^chunkLog2, the plaintext of every chunk but the last
  std::uint64_t count = 0;      // at least 1: an empty file is one empty chunk
  std::size_t lastPlain = 0;    // the last chunk's plaintext size

  std::size_t PlainSizeOf(std::uint64_t index) const {
    return index + 1 == count ? lastPlain : plainChunk;
  }
  // The plaintext bytes up to and including chunk index, as progress reports them.
  std::uint64_t PlainDoneAfter(std::uint64_t index) const { return index * plainChunk + PlainSizeOf(index); }
  std::size_t SealedSlot() const;  // plaintext of a whole chunk plus its tag
};

// Raises std::invalid_argument for a chunk size outside the format's.
ChunkPlan PlanForPlain(std::uint64_t plainSize, unsigned chunkLog2);

// Chunks read, sealed and written together (base/chunk_pool.h): about
// 256 KiB, and at least one chunk per processing thread.
std::size_t ChunksPerBatch(unsigned chunkLog2);

}  // namespace quillock::aead
