#pragma once
// Reading ahead and writing behind on worker threads, in large blocks, so
// that the file system's work overlaps the cipher's. The cipher still reads
// and writes its 8192-byte chunks; only the files see fewer, larger calls.
//
// One ring of blocks serves both directions: a block is read from the input,
// lent to the caller, who changes its bytes in place and hands them back
// through the sink, and is then written to the output. So the caller copies
// nothing, and memory stays a fixed number of blocks whatever the file size.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "base/byte_stream.h"

namespace quillock::platform {

inline constexpr std::size_t kPipelineBlockSize = std::size_t(1) << 20;
inline constexpr std::size_t kPipelineBlocks = 8;

// The blocks handed between the caller and the workers, in ring order.
class BlockRing {
 public:
  BlockRing(std::size_t blockSize, std::size_t blocks);
  ~BlockRing();
  std::size_t BlockSize() const { return blockSize_; }
  std::size_t Blocks() const { return blocks_; }
  // The storage of the block with this number, counted since the start.
  std::uint8_t* Block(std::uint64_t number) { return storage_.get() + (number % blocks_) * blockSize_; }
  // Notes bytes of a block that now hold data; only those are wiped, which
  // keeps a small file from paying for the whole ring. Called by one thread.
  void Touch(std::uint64_t number, std::size_t bytes) {
    const std::size_t end = std::size_t(number % blocks_) * blockSize_ + bytes;
    if (end > touched_) touched_ = end;
  }

 private:
  std::size_t blockSize_;
  std::size_t blocks_;
  std::unique_ptr<std::uint8_t[]> storage_;
  std::size_t touched_ = 0;
};

// Carries the first limit bytes of input to output through the caller.
//
// Source() delivers them as the input itself would: fewer than asked only at
// its end, or where a read of the input came up short. It also lends them in
// place (ByteSource::Lend) when the bytes asked for lie in one block.
//
// Sink() takes them back, in order: its writes fill the positions the source
// has delivered, so a write of lent bytes stores them where they are, and
// any other write is copied there. It stores at most as many bytes as were
// delivered; a caller that reads a whole ring ahead of its writes gets no
// more bytes (a short read) rather than waiting for ever.
//
// Finish waits until every byte written back has reached output; output
// keeps the count it stored and whether a write fell short, as after direct
// writes. Bytes read but never written back are not written.
class PipelinedTransfer {
 public:
  PipelinedTransfer(ByteSource& input, std::uint64_t limit, ByteSink& output,
                    std::size_t blockSize = kPipelineBlockSize, std::size_t blocks = kPipelineBlocks);
  // Finishes: whatever was written back stays written.
  ~PipelinedTransfer();
  PipelinedTransfer(const PipelinedTransfer&) = delete;
  PipelinedTransfer& operator=(const PipelinedTransfer&) = delete;

  ByteSource& Source() { return source_; }
  ByteSink& Sink() { return sink_; }
  void Finish();

 private:
  class SourceSide final : public ByteSource {
   public:
    explicit SourceSide(PipelinedTransfer& owner) : owner_(owner) {}
    std::size_t Read(void* buffer, std::size_t count) override { return owner_.Read(buffer, count); }
    std::uint8_t* Lend(std::size_t count, std::size_t& delivered) override {
      return owner_.Lend(count, delivered);
    }

   private:
    PipelinedTransfer& owner_;
  };
  class SinkSide final : public ByteSink {
   public:
    explicit SinkSide(PipelinedTransfer& owner) : owner_(owner) {}
    std::size_t Write(const void* buffer, std::size_t count) override {
      return owner_.Write(buffer, count);
    }

   private:
    PipelinedTransfer& owner_;
  };

  std::size_t Read(void* buffer, std::size_t count);
  std::uint8_t* Lend(std::size_t count, std::size_t& delivered);
  std::size_t Write(const void* buffer, std::size_t count);

  void ReadWork();
  void WriteWork();
  // Moves the caller's reading to the next block; false when there is none.
  bool NextReadBlock();
  // Passes the block being written back to the writing worker.
  void HandOver(std::size_t length);

  ByteSource& input_;
  ByteSink& output_;
  BlockRing ring_;
  std::uint64_t unread_;  // bytes the reading worker may still ask the input for
  SourceSide source_{*this};
  SinkSide sink_{*this};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t filled_ = 0;   // blocks read from the input
  bool inputEnded_ = false;    // the reading worker read its last block
  std::uint64_t handed_ = 0;   // blocks passed to the writing worker
  std::uint64_t written_ = 0;  // blocks written to the output
  bool finishing_ = false;
  std::unique_ptr<std::size_t[]> lengths_;  // per slot: bytes read, then bytes to write

  // The caller's side, touched without the lock. Reading is in block
  // readBlock_ at readOffset_ of readLength_; writing trails it in
  // writeBlock_ at writeOffset_.
  std::uint64_t readBlock_ = 0;
  std::size_t readOffset_ = 0;
  std::size_t readLength_ = 0;
  bool reading_ = false;  // readBlock_ was delivered and may be read from
  bool drained_ = false;
  std::uint64_t writeBlock_ = 0;
  std::size_t writeOffset_ = 0;
  bool finished_ = false;

  std::thread reader_;
  std::thread writer_;
};

}  // namespace quillock::platform
