/*
 * Does the size arithmetic for a payload cut into chunks of 2^chunkLog2 bytes, each sealed with
 * its own tag. PlanForPlain gives the chunk count and last chunk's size, SealedSize adds the tags,
 * and PlainSize inverts that, refusing sizes no plaintext produces.
 */
#include "aead/payload_plan.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "aead/sealed_format.h"
#include "base/chunk_pool.h"

namespace quillock::aead {
namespace {

void RequireFormatChunkSize(unsigned chunkLog2) {
  if (chunkLog2 < kMinChunkLog2 || chunkLog2 > kMaxChunkLog2)
    throw std::invalid_argument("Chunk size 2^" + std::to_string(chunkLog2) + " is outside the format's.");
}

}  // namespace

std::size_t ChunkPlan::SealedSlot() const { return plainChunk + kTagSize; }

ChunkPlan PlanForPlain(std::uint64_t plainSize, unsigned chunkLog2) {
  RequireFormatChunkSize(chunkLog2);
  ChunkPlan plan;
  plan.plainChunk = std::size_t(1) << chunkLog2;
  // An empty payload still gets one chunk, so there is a tag to verify.
  if (plainSize == 0) {
    plan.count = 1;
    plan.lastPlain = 0;
    return plan;
  }
  // Rounds up. With 4096-byte chunks, 4097 bytes give two chunks, the last of 1 byte; 8192 give
  // two, the last a full 4096.
  plan.count = (plainSize + plan.plainChunk - 1) >> chunkLog2;
  plan.lastPlain = std::size_t(plainSize - (plan.count - 1) * plan.plainChunk);
  return plan;
}

std::size_t ChunksPerBatch(unsigned chunkLog2) {
  return quillock::ChunksPerBatch(std::size_t(1) << chunkLog2);
}

std::uint64_t SealedSize(std::uint64_t plainSize, unsigned chunkLog2) {
  return plainSize + PlanForPlain(plainSize, chunkLog2).count * kTagSize;
}

std::optional<std::uint64_t> PlainSize(std::uint64_t sealedSize, unsigned chunkLog2) {
  RequireFormatChunkSize(chunkLog2);
  const std::uint64_t plainChunk = std::uint64_t(1) << chunkLog2;
  const std::uint64_t slot = plainChunk + kTagSize;
  const std::uint64_t wholeChunks = sealedSize / slot;
  const std::uint64_t rest = sealedSize % slot;
  if (rest == 0 && wholeChunks > 0) return wholeChunks * plainChunk;
  // One whole slot and a rest of kTagSize + 1 give 4096 + 1 = 4097.
  if (rest > kTagSize) return wholeChunks * plainChunk + (rest - kTagSize);
  // A lone tag is the empty file; after whole chunks it would be the empty
  // last chunk a writer never makes.
  if (rest == kTagSize && wholeChunks == 0) return 0;
  return std::nullopt;
}

}  // namespace quillock::aead
