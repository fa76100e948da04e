#include "platform/pipelined_io.h"

#include <algorithm>
#include <cstring>

#include "crypto/secure_wipe.h"

namespace quillock::platform {

BlockRing::BlockRing(std::size_t blockSize, std::size_t blocks)
    : blockSize_(std::max<std::size_t>(blockSize, 1)),
      blocks_(std::max<std::size_t>(blocks, 2)),
      storage_(new std::uint8_t[blockSize_ * blocks_]) {}

BlockRing::~BlockRing() {
  // The blocks held file contents, plaintext among them.
  SecureFill(storage_.get(), touched_, 0);
}

// ---- ReadAheadSource --------------------------------------------------------

ReadAheadSource::ReadAheadSource(ByteSource& file, std::uint64_t limit, std::size_t blockSize,
                                 std::size_t blocks)
    : file_(file),
      ring_(blockSize, blocks),
      unread_(limit),
      lengths_(new std::size_t[ring_.Blocks()]()) {
  worker_ = std::thread([this] { Work(); });
}

ReadAheadSource::~ReadAheadSource() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void ReadAheadSource::Work() {
  for (std::size_t k = 0;; ++k) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || k - consumed_ < ring_.Blocks(); });
      if (stopping_) return;
    }
    const std::size_t want = std::size_t(std::min<std::uint64_t>(ring_.BlockSize(), unread_));
    const std::size_t got = want > 0 ? file_.Read(ring_.Block(k % ring_.Blocks()), want) : 0;
    ring_.Touch(k % ring_.Blocks(), got);
    unread_ -= got;
    // A short read is the file's end or a failure: either way it is the last.
    const bool last = got < want || unread_ == 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lengths_[k % ring_.Blocks()] = got;
      filled_ = k + 1;
      ended_ = last;
    }
    changed_.notify_all();
    if (last) return;
  }
}

bool ReadAheadSource::NextBlock() {
  if (drained_) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  if (holding_) {
    ++consumed_;
    holding_ = false;
    changed_.notify_all();
  }
  changed_.wait(lock, [&] { return filled_ > consumed_ || ended_; });
  if (filled_ == consumed_) {
    drained_ = true;
    return false;
  }
  const std::size_t index = consumed_ % ring_.Blocks();
  current_ = ring_.Block(index);
  available_ = lengths_[index];
  holding_ = true;
  return true;
}

std::size_t ReadAheadSource::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    if (available_ == 0) {
      if (!NextBlock()) break;
      continue;
    }
    const std::size_t n = std::min(count - done, available_);
    std::memcpy(out + done, current_, n);
    current_ += n;
    available_ -= n;
    done += n;
  }
  return done;
}

// ---- WriteBehindSink --------------------------------------------------------

WriteBehindSink::WriteBehindSink(ByteSink& file, std::size_t blockSize, std::size_t blocks)
    : file_(file), ring_(blockSize, blocks), lengths_(new std::size_t[ring_.Blocks()]()) {
  worker_ = std::thread([this] { Work(); });
}

WriteBehindSink::~WriteBehindSink() { Finish(); }

void WriteBehindSink::Work() {
  for (std::size_t k = 0;; ++k) {
    std::size_t length;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return handed_ > k || finishing_; });
      if (handed_ <= k) return;
      length = lengths_[k % ring_.Blocks()];
    }
    file_.Write(ring_.Block(k % ring_.Blocks()), length);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      written_ = k + 1;
    }
    changed_.notify_all();
  }
}

void WriteBehindSink::HandOver() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lengths_[handed_ % ring_.Blocks()] = used_;
    ++handed_;
  }
  changed_.notify_all();
  current_ = nullptr;
  used_ = 0;
}

std::size_t WriteBehindSink::Write(const void* buffer, std::size_t count) {
  if (finished_) return file_.Write(buffer, count);
  auto* in = static_cast<const std::uint8_t*>(buffer);
  for (std::size_t left = count; left > 0;) {
    if (!current_) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return handed_ - written_ < ring_.Blocks(); });
      currentIndex_ = handed_ % ring_.Blocks();
      current_ = ring_.Block(currentIndex_);
      used_ = 0;
    }
    const std::size_t n = std::min(left, ring_.BlockSize() - used_);
    std::memcpy(current_ + used_, in, n);
    used_ += n;
    ring_.Touch(currentIndex_, used_);
    in += n;
    left -= n;
    if (used_ == ring_.BlockSize()) HandOver();
  }
  return count;
}

void WriteBehindSink::Finish() {
  if (finished_) return;
  if (current_ && used_ > 0) HandOver();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  worker_.join();
  finished_ = true;
}

}  // namespace quillock::platform
