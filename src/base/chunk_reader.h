#pragma once
// Takes a payload's chunks from a source one after another, straight into
// a batch: where the source keeps its bytes in memory (ByteSource::View)
// the chunk is read where it lies, with no copy, and the cipher writes its
// output into the chunk's slot; otherwise the source reads it into the slot.
//
// It also tells whether a chunk is the last: at a limit the caller knows
// (the payload's size), or else where the source ends, which it finds out by
// taking one byte ahead after a whole chunk and keeping it for the next.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/byte_stream.h"
#include "base/chunk_pool.h"

namespace quillock {

class ChunkReader {
 public:
  // limit: when set, no more than this many bytes are taken, and the
  // payload ends there; when not, it ends with the source.
  explicit ChunkReader(ByteSource& source, std::optional<std::uint64_t> limit = std::nullopt);

  struct Taken {
    std::size_t size = 0;  // fewer than asked only at the end
    bool last = false;     // nothing follows: the limit or the source's end
  };
  // Takes up to size bytes as the next chunk of batch (its next slot is read
  // into unless the source shows them in place) and adds it to the batch.
  Taken TakeInto(ChunkBatch& batch, std::size_t size);

  // Bytes taken so far, the one read ahead included.
  std::uint64_t Consumed() const { return consumed_; }

 private:
  std::size_t ReadFully(std::uint8_t* into, std::size_t count);
  bool NothingFollows();

  ByteSource& source_;
  std::optional<std::uint64_t> limit_;
  std::uint64_t consumed_ = 0;
  std::optional<std::uint8_t> ahead_;  // the byte taken to learn that more follows
};

}  // namespace quillock
