/*
 * Moves data from a source to a sink with one thread reading ahead and another writing behind,
 * while the caller works on the blocks in between. Blocks are numbered from zero and share the
 * ring's places in turn: the reader fills block k, the caller takes it by Read or Lend and stores
 * its result by Write, and the writer sends it out, which frees the place. The counters filled_,
 * handed_ and written_ record this progress under mutex_, and changed_ wakes whoever waits on
 * them. Finish must run before the output is complete.
 */
#include "platform/pipelined_io.h"

#include <algorithm>
#include <cstring>

#include "base/secure_wipe.h"

namespace quillock::platform {

BlockRing::BlockRing(std::size_t blockSize, std::size_t blocks)
    : blockSize_(std::max<std::size_t>(blockSize, 1)),
      blocks_(std::max<std::size_t>(blocks, 2)),
      storage_(new std::uint8_t[blockSize_ * blocks_]) {}

BlockRing::~BlockRing() {
  // The blocks held file contents, plaintext among them.
  SecureFill(storage_.get(), touched_, 0);
}

PipelinedTransfer::PipelinedTransfer(ByteSource& input, std::uint64_t limit, ByteSink& output,
                                     std::size_t blockSize, std::size_t blocks)
    : input_(input),
      output_(output),
      ring_(blockSize, blocks),
      unread_(limit),
      lengths_(new std::size_t[ring_.Blocks()]()) {
  // Started last, since both threads use the members set up above at once.
  reader_ = std::thread([this] { ReadWork(); });
  writer_ = std::thread([this] { WriteWork(); });
}

PipelinedTransfer::~PipelinedTransfer() { Finish(); }

void PipelinedTransfer::Finish() {
  if (finished_) return;
  // A partly filled block goes out here, and it must be handed over before finishing_ is set, or
  // the writer could leave without it.
  if (writeOffset_ > 0) HandOver(writeOffset_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  // The writer still sends every block handed over before it stops; the reader stops at its next
  // wait.
  writer_.join();
  reader_.join();
  finished_ = true;
}

// ---- the workers ------------------------------------------------------------

void PipelinedTransfer::ReadWork() {
  for (std::uint64_t k = 0;; ++k) {
    {
      // Block k takes the place of block k - Blocks(), once that is written.
      std::unique_lock<std::mutex> lock(mutex_);
      // With 4 blocks and nothing written, blocks 0 to 3 are filled and block 4 waits until
      // written_ is 1.
      changed_.wait(lock, [&] { return finishing_ || k < written_ + ring_.Blocks(); });
      if (finishing_) return;
    }
    const std::size_t want = std::size_t(std::min<std::uint64_t>(ring_.BlockSize(), unread_));
    const std::size_t got = want > 0 ? input_.Read(ring_.Block(k), want) : 0;
    ring_.Touch(k, got);
    unread_ -= got;
    // A short read is the input's end or a failure: either way it is the last.
    const bool last = got < want || unread_ == 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The slot first holds the length read; HandOver later replaces it with the length to write.
      lengths_[k % ring_.Blocks()] = got;
      filled_ = k + 1;
      inputEnded_ = last;
    }
    changed_.notify_all();
    if (last) return;
  }
}

void PipelinedTransfer::WriteWork() {
  for (std::uint64_t k = 0;; ++k) {
    std::size_t length;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return handed_ > k || finishing_; });
      if (handed_ <= k) return;
      length = lengths_[k % ring_.Blocks()];
    }
    // Done without the lock, so a slow output does not hold up the reader or the caller.
    output_.Write(ring_.Block(k), length);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      written_ = k + 1;
    }
    changed_.notify_all();
  }
}

// ---- the caller's side ------------------------------------------------------

bool PipelinedTransfer::NextReadBlock() {
  if (drained_ || finished_) return false;
  // With 4 blocks and writeBlock_ still 0, block 4 is refused below instead of waited for;
  // drained_ stays unset, so reading can go on once more is written.
  const std::uint64_t next = reading_ ? readBlock_ + 1 : 0;
  // Its place is held by bytes not yet written back: they would never go.
  if (next >= writeBlock_ + ring_.Blocks()) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return filled_ > next || inputEnded_; });
  if (filled_ <= next) {
    drained_ = true;
    return false;
  }
  readBlock_ = next;
  readOffset_ = 0;
  readLength_ = lengths_[next % ring_.Blocks()];
  reading_ = true;
  return true;
}

std::size_t PipelinedTransfer::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    if (!reading_ || readOffset_ == readLength_) {
      if (!NextReadBlock()) break;
      continue;
    }
    const std::size_t n = std::min(count - done, readLength_ - readOffset_);
    std::memcpy(out + done, ring_.Block(readBlock_) + readOffset_, n);
    readOffset_ += n;
    done += n;
  }
  return done;
}

std::uint8_t* PipelinedTransfer::Lend(std::size_t count, std::size_t& delivered) {
  delivered = 0;
  if (!reading_ || readOffset_ == readLength_) {
    // Nothing more to deliver: lend nothing, from a place that exists.
    if (!NextReadBlock()) return ring_.Block(readBlock_) + readOffset_;
  }
  const std::size_t available = readLength_ - readOffset_;
  // Null means the bytes asked for are not in one piece; nothing has been consumed, so the caller
  // can fetch them with Read.
  if (available < count) {
    // Fewer than asked only at the input's end; across two blocks, Read.
    bool last = readLength_ < ring_.BlockSize();
    if (!last) {
      std::lock_guard<std::mutex> lock(mutex_);
      // A full block can also be the last one, when the limit falls on its end.
      last = inputEnded_ && filled_ == readBlock_ + 1;
    }
    if (!last) return nullptr;
  }
  delivered = std::min(count, available);
  std::uint8_t* lent = ring_.Block(readBlock_) + readOffset_;
  readOffset_ += delivered;
  return lent;
}

void PipelinedTransfer::HandOver(std::size_t length) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lengths_[writeBlock_ % ring_.Blocks()] = length;
    // From here on the block belongs to the writer, and the caller must not touch it.
    handed_ = writeBlock_ + 1;
  }
  changed_.notify_all();
  ++writeBlock_;
  writeOffset_ = 0;
}

std::size_t PipelinedTransfer::Write(const void* buffer, std::size_t count) {
  if (finished_) return 0;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::size_t stored = 0;
  while (stored < count) {
    // Writing trails reading: the block being read is delivered up to the
    // read offset, every block before it in full.
    std::size_t delivered = 0;
    if (reading_ && writeBlock_ == readBlock_) delivered = readOffset_;
    else if (reading_ && writeBlock_ < readBlock_) delivered = ring_.BlockSize();
    // No delivered room is left, so fewer bytes than asked are stored: with 5 bytes read and 3
    // written in a block, 2 more fit.
    if (delivered == writeOffset_) break;
    const std::size_t n = std::min(count - stored, delivered - writeOffset_);
    std::uint8_t* place = ring_.Block(writeBlock_) + writeOffset_;
    // Bytes changed in place after Lend are already where they belong; otherwise the ranges may
    // overlap, which memmove allows.
    if (place != in + stored) std::memmove(place, in + stored, n);
    writeOffset_ += n;
    stored += n;
    if (writeOffset_ == ring_.BlockSize()) HandOver(writeOffset_);
  }
  return stored;
}

}  // namespace quillock::platform
