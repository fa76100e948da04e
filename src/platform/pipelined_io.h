#pragma once
// Reading ahead and writing behind on a worker thread, in large blocks, so
// that the file system's work overlaps the cipher's. The cipher still reads
// and writes its 8192-byte chunks; only the file sees fewer, larger calls.
//
// Both wrap a stream they do not own (the job's open file, whose handle and
// lock stay where they are) and hold a fixed number of fixed-size blocks, so
// memory does not grow with the file.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "crypto/stream.h"

namespace quillock::platform {

inline constexpr std::size_t kPipelineBlockSize = std::size_t(1) << 20;
inline constexpr std::size_t kPipelineBlocks = 4;

// The blocks handed between the caller and the worker, in ring order.
class BlockRing {
 public:
  BlockRing(std::size_t blockSize, std::size_t blocks);
  ~BlockRing();
  std::size_t BlockSize() const { return blockSize_; }
  std::size_t Blocks() const { return blocks_; }
  std::uint8_t* Block(std::size_t index) { return storage_.get() + index * blockSize_; }
  // Notes bytes of a block that now hold data; only those are wiped, which
  // keeps a small file from paying for the whole ring. Called by one thread.
  void Touch(std::size_t index, std::size_t bytes) {
    const std::size_t end = index * blockSize_ + bytes;
    if (end > touched_) touched_ = end;
  }

 private:
  std::size_t blockSize_;
  std::size_t blocks_;
  std::unique_ptr<std::uint8_t[]> storage_;
  std::size_t touched_ = 0;
};

// Delivers the first limit bytes of file as the file itself would: fewer
// than asked only at its end, or where a read of the file came up short.
class ReadAheadSource final : public ByteSource {
 public:
  ReadAheadSource(ByteSource& file, std::uint64_t limit,
                  std::size_t blockSize = kPipelineBlockSize, std::size_t blocks = kPipelineBlocks);
  ~ReadAheadSource() override;
  ReadAheadSource(const ReadAheadSource&) = delete;
  ReadAheadSource& operator=(const ReadAheadSource&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;

 private:
  void Work();
  // Waits for the next filled block; false when there is none any more.
  bool NextBlock();

  ByteSource& file_;
  BlockRing ring_;
  std::uint64_t unread_;  // bytes the worker may still ask the file for

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0;    // blocks read by the worker, counted since the start
  std::size_t consumed_ = 0;  // blocks the caller has finished with
  bool ended_ = false;        // the worker read its last block
  bool stopping_ = false;     // the caller is going away
  std::unique_ptr<std::size_t[]> lengths_;

  // The caller's side, touched without the lock.
  const std::uint8_t* current_ = nullptr;
  std::size_t available_ = 0;
  bool holding_ = false;  // current_ is a block not yet handed back
  bool drained_ = false;

  std::thread worker_;
};

// Takes every write at once and passes the bytes to file in large writes, in
// order. Finish waits until all of them reached the file; the file keeps the
// count it stored and whether a write fell short, as after direct writes.
class WriteBehindSink final : public ByteSink {
 public:
  explicit WriteBehindSink(ByteSink& file, std::size_t blockSize = kPipelineBlockSize,
                           std::size_t blocks = kPipelineBlocks);
  // Finishes: whatever was written stays written.
  ~WriteBehindSink() override;
  WriteBehindSink(const WriteBehindSink&) = delete;
  WriteBehindSink& operator=(const WriteBehindSink&) = delete;

  std::size_t Write(const void* buffer, std::size_t count) override;
  void Finish();

 private:
  void Work();
  void HandOver();

  ByteSink& file_;
  BlockRing ring_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t handed_ = 0;   // blocks given to the worker, counted since the start
  std::size_t written_ = 0;  // blocks the worker has written
  bool finishing_ = false;
  std::unique_ptr<std::size_t[]> lengths_;

  // The caller's side, touched without the lock.
  std::uint8_t* current_ = nullptr;
  std::size_t currentIndex_ = 0;
  std::size_t used_ = 0;
  bool finished_ = false;

  std::thread worker_;
};

}  // namespace quillock::platform
