/*
 * Feeds one source into batches chunk by chunk, preferring bytes viewed in place over bytes read
 * into the slot. Without a limit, the byte read to test for the end is carried in ahead_ to the
 * next call, so calls must follow payload order.
 */
#include "base/chunk_reader.h"

#include <algorithm>

namespace quillock {

ChunkReader::ChunkReader(ByteSource& source, std::optional<std::uint64_t> limit)
    : source_(source), limit_(limit) {}

ChunkReader::Taken ChunkReader::TakeInto(ChunkBatch& batch, std::size_t size) {
  // A limit of 10 with size 4 yields chunks of 4, 4 and 2 bytes.
  const std::size_t want =
      limit_ ? std::size_t(std::min<std::uint64_t>(size, *limit_ - consumed_)) : size;
  Taken taken;
  // A view would start after the carried byte, so it is tried only when none is held.
  if (!ahead_) {
    bool more = false;
    if (const std::uint8_t* lying = source_.View(want, taken.size, more)) {
      consumed_ += taken.size;
      taken.last = taken.size < want || !more || (limit_ && consumed_ == *limit_);
      batch.Add(lying, taken.size, taken.last);
      return taken;
    }
  }
  std::uint8_t* slot = batch.NextSlot();
  std::size_t got = 0;
  if (ahead_) {
    slot[got++] = *ahead_;
    ahead_.reset();
  }
  got += ReadFully(slot + got, want - got);
  taken.size = got;
  taken.last = got < want || NothingFollows();
  batch.Add(slot, got, taken.last);
  return taken;
}

std::size_t ChunkReader::ReadFully(std::uint8_t* into, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const std::size_t n = source_.Read(into + got, count - got);
    if (n == 0) break;
    got += n;
  }
  consumed_ += got;
  return got;
}

bool ChunkReader::NothingFollows() {
  if (limit_) return consumed_ == *limit_;
  std::uint8_t next = 0;
  if (source_.Read(&next, 1) != 1) return true;
  ++consumed_;
  ahead_ = next;
  return false;
}

}  // namespace quillock
