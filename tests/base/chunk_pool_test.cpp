// The chunk pool and the chunk reader on their own, with a plain
// transformation as the work on a chunk: chunks cut where the stream ends
// whatever the source hands out per read, every byte in its chunk and in
// order, and a failure of the work on one chunk raised to the caller. And
// the run's threads at their worst: the reading a ring ahead on a helper
// when the sink fails, the caller stops, or the source fails or raises
// there; the writing and the progress on the caller's thread alone, the
// fills one at a time and in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/byte_stream.h"
#include "base/chunk_pool.h"
#include "base/chunk_reader.h"
#include "common/test_streams.h"

namespace quillock {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kChunk = 1000;

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * 7 + i / 251);
  return bytes;
}

using testing::PipeSource;

// Each byte xor its chunk's number, into the slot; a chunk numbered
// failAt raises.
class XorWork final : public ChunkWork {
 public:
  explicit XorWork(std::optional<std::uint64_t> failAt) : failAt_(failAt) {}
  bool Process(ChunkBatch& batch, std::size_t j) override {
    if (batch.IndexOf(j) == failAt_) throw std::runtime_error("the work failed");
    for (std::size_t i = 0; i < batch.InputSize(j); ++i)
      batch.Slot(j)[i] = std::uint8_t(batch.Input(j)[i] ^ batch.IndexOf(j));
    return batch.IndexOf(j) % 2 == 0 || !batch.IsLast(j);  // an odd-numbered last chunk is refused
  }

 private:
  std::optional<std::uint64_t> failAt_;
};

struct PoolRun {
  PayloadStatus status;
  Bytes out;
  std::vector<std::size_t> sizes;  // per chunk
  std::uint64_t chunks = 0;
  bool lastRefused = false;
};

PoolRun RunThrough(ByteSource& source, std::optional<std::uint64_t> limit, std::optional<std::uint64_t> failAt = {}) {
  ChunkPool pool(kChunk, 3, kBatchRing, [failAt] { return std::make_unique<XorWork>(failAt); });
  ChunkReader reader(source, limit);
  PoolRun run;
  const auto fill = [&](ChunkBatch& batch) {
    while (!batch.Full() && !batch.HoldsLast()) reader.TakeInto(batch, kChunk);
    return PayloadStatus::Ok;
  };
  const auto drain = [&](ChunkBatch& batch) {
    for (std::size_t j = 0; j < batch.Count(); ++j) {
      for (std::size_t i = 0; i < batch.InputSize(j); ++i)
        run.out.push_back(std::uint8_t(batch.Slot(j)[i] ^ batch.IndexOf(j)));
      run.sizes.push_back(batch.InputSize(j));
      run.lastRefused = batch.Refused(j);
      ++run.chunks;
    }
    return PayloadStatus::Ok;
  };
  run.status = RunChunkBatches(pool, fill, drain);
  return run;
}

// Whole chunks up to the end, the last one short or whole; one empty chunk
// for an empty stream.
std::vector<std::size_t> ExpectedSizes(std::size_t size) {
  std::vector<std::size_t> sizes(size / kChunk, kChunk);
  if (size % kChunk || size == 0) sizes.push_back(size % kChunk);
  return sizes;
}

TEST(ChunkReader, CutsChunksWhereTheStreamEndsWhateverTheSource) {
  for (const std::size_t size : {std::size_t(0), std::size_t(1), kChunk - 1, kChunk, kChunk + 1, 3 * kChunk,
                                 7 * kChunk, 7 * kChunk + 3}) {
    const Bytes bytes = Pattern(size);
    for (const std::size_t step : {std::size_t(0), std::size_t(1), std::size_t(333), std::size_t(5000)}) {
      for (const bool limited : {false, true}) {
        MemorySource memory(bytes.data(), bytes.size());  // shows its bytes in place
        PipeSource pipe(bytes, step);
        ByteSource& source = step == 0 ? static_cast<ByteSource&>(memory) : pipe;
        const PoolRun run = RunThrough(source, limited ? std::optional<std::uint64_t>(size) : std::nullopt);
        ASSERT_EQ(run.status, PayloadStatus::Ok);
        EXPECT_EQ(run.out, bytes) << size << " by " << step;
        EXPECT_EQ(run.sizes, ExpectedSizes(size)) << size << " by " << step;
        EXPECT_EQ(run.lastRefused, run.chunks % 2 == 0) << "the last chunk was not flagged as last";
      }
    }
  }
}

TEST(ChunkReader, ALimitStopsTheReadingThere) {
  const Bytes bytes = Pattern(5 * kChunk);
  for (const std::size_t step : {std::size_t(0), std::size_t(700)}) {
    MemorySource memory(bytes.data(), bytes.size());
    PipeSource pipe(bytes, step);
    ByteSource& source = step == 0 ? static_cast<ByteSource&>(memory) : pipe;
    const PoolRun run = RunThrough(source, 2 * kChunk + 10);
    EXPECT_EQ(run.out, Bytes(bytes.begin(), bytes.begin() + 2 * kChunk + 10));
    EXPECT_EQ(run.sizes, ExpectedSizes(2 * kChunk + 10));
  }
}

TEST(ChunkPool, AFailureOfTheWorkReachesTheCaller) {
  const Bytes bytes = Pattern(40 * kChunk);
  for (const std::uint64_t failAt : {0, 1, 17, 39}) {
    MemorySource source(bytes.data(), bytes.size());
    EXPECT_THROW(RunThrough(source, std::nullopt, failAt), std::runtime_error) << failAt;
  }
}

// ---- the run's threads ------------------------------------------------------------

// Four processing threads whatever the machine, so that helpers exist to
// fill batches even where the tests run on one core.
class ChunkRun : public ::testing::Test {
 protected:
  void SetUp() override { SetProcessorCount([]() -> std::size_t { return 4; }); }
  void TearDown() override { SetProcessorCount(nullptr); }
};

// What a run did, seen from the caller: each step's status, the chunks
// drained and reported in order, and whatever broke the rules.
struct WatchedRun {
  PayloadStatus status = PayloadStatus::Ok;
  Bytes out;                            // the drained chunks, undone
  std::vector<std::uint64_t> reported;  // progress after each chunk drained
  bool drainedElsewhere = false;        // drain or progress off the caller's thread
  bool fillsOverlapped = false;         // two fills at once
  bool fillsOutOfOrder = false;
};

// Runs source through a pool of kChunk chunks, 3 to a batch: a chunk short
// of the limit is ReadFailed, as the payloads have it; the sink stores
// sinkCapacity bytes; progress stops the run after stopAfter chunks.
WatchedRun WatchRun(ByteSource& source, std::uint64_t limit, std::size_t sinkCapacity = SIZE_MAX,
                    std::uint64_t stopAfter = UINT64_MAX, const std::function<void()>& onStop = {}) {
  ChunkPool pool(kChunk, 3, kBatchRing, [] { return std::make_unique<XorWork>(std::nullopt); });
  ChunkReader reader(source, limit);
  WatchedRun run;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> filling{0};
  std::uint64_t nextFirst = 0;  // only the fill touches it, one at a time
  std::size_t stored = 0;
  const auto fill = [&](ChunkBatch& batch) {
    if (filling.fetch_add(1) != 0) run.fillsOverlapped = true;
    if (batch.FirstIndex() != nextFirst) run.fillsOutOfOrder = true;
    nextFirst = batch.FirstIndex() + batch.Capacity();
    PayloadStatus status = PayloadStatus::Ok;
    while (status == PayloadStatus::Ok && !batch.Full() && !batch.HoldsLast())
      if (reader.TakeInto(batch, kChunk).last && reader.Consumed() < limit) status = PayloadStatus::ReadFailed;
    filling.fetch_sub(1);
    return status;
  };
  const auto progress = [&](std::uint64_t done) {
    if (std::this_thread::get_id() != caller) run.drainedElsewhere = true;
    run.reported.push_back(done);
    if (run.reported.size() < stopAfter) return true;
    if (onStop) onStop();
    return false;
  };
  const auto drain = [&](ChunkBatch& batch) {
    if (std::this_thread::get_id() != caller) run.drainedElsewhere = true;
    for (std::size_t j = 0; j < batch.Count(); ++j) {
      const std::size_t size = batch.InputSize(j);
      if (stored + size > sinkCapacity) return PayloadStatus::WriteFailed;
      stored += size;
      for (std::size_t i = 0; i < size; ++i) run.out.push_back(std::uint8_t(batch.Slot(j)[i] ^ batch.IndexOf(j)));
      if (!progress(batch.IndexOf(j) * kChunk + size)) return PayloadStatus::Cancelled;
    }
    return PayloadStatus::Ok;
  };
  run.status = RunChunkBatches(pool, fill, drain);
  return run;
}

// Progress after each of the first chunks of a stream of whole chunks.
std::vector<std::uint64_t> ReportsOf(std::uint64_t chunks) {
  std::vector<std::uint64_t> reports;
  for (std::uint64_t i = 1; i <= chunks; ++i) reports.push_back(i * kChunk);
  return reports;
}

void ExpectRulesKept(const WatchedRun& run) {
  EXPECT_FALSE(run.drainedElsewhere) << "a drain or a progress call ran off the caller's thread";
  EXPECT_FALSE(run.fillsOverlapped) << "two fills ran at once";
  EXPECT_FALSE(run.fillsOutOfOrder) << "the batches were not filled in order";
}

TEST_F(ChunkRun, DrainsAndReportsOnTheCallersThreadWhileHelpersFill) {
  const Bytes bytes = Pattern(100 * kChunk + 7);
  PipeSource pipe(bytes, 333);  // read into the slots: filled on whichever thread is free
  const WatchedRun run = WatchRun(pipe, bytes.size());
  EXPECT_EQ(run.status, PayloadStatus::Ok);
  EXPECT_EQ(run.out, bytes);
  std::vector<std::uint64_t> reports = ReportsOf(100);
  reports.push_back(bytes.size());
  EXPECT_EQ(run.reported, reports);
  ExpectRulesKept(run);
}

TEST_F(ChunkRun, ASinkFailingWhileTheReadingIsAheadIsWriteFailed) {
  const Bytes bytes = Pattern(60 * kChunk);
  for (const std::size_t capacity : {std::size_t(0), 2 * kChunk + 1, 31 * kChunk}) {
    PipeSource pipe(bytes, 1000);
    const WatchedRun run = WatchRun(pipe, bytes.size(), capacity);
    EXPECT_EQ(run.status, PayloadStatus::WriteFailed) << capacity;
    EXPECT_EQ(run.out, Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(capacity / kChunk * kChunk)));
    EXPECT_EQ(run.reported, ReportsOf(capacity / kChunk));
    ExpectRulesKept(run);
  }
}

TEST_F(ChunkRun, AStopEndsTheRunAtThatChunkWhileTheReadingIsAhead) {
  const Bytes bytes = Pattern(60 * kChunk);
  for (const std::uint64_t stopAfter : {1, 3, 4, 40}) {
    PipeSource pipe(bytes, 1000);
    const WatchedRun run = WatchRun(pipe, bytes.size(), SIZE_MAX, stopAfter);
    EXPECT_EQ(run.status, PayloadStatus::Cancelled) << stopAfter;
    EXPECT_EQ(run.reported, ReportsOf(stopAfter));
    EXPECT_EQ(run.out.size(), stopAfter * kChunk);
    ExpectRulesKept(run);
  }
}

// Hands out its bytes as a pipe does until failAt, where it delivers
// nothing more (a short read) or raises.
class FailingSource final : public ByteSource {
 public:
  FailingSource(const Bytes& bytes, std::size_t failAt, bool raise) : pipe_(bytes, 700), left_(failAt), raise_(raise) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    if (left_ == 0) {
      if (raise_) throw std::runtime_error("the source failed");
      return 0;
    }
    const std::size_t n = pipe_.Read(buffer, std::min(count, left_));
    left_ -= n;
    return n;
  }

 private:
  PipeSource pipe_;
  std::size_t left_;
  bool raise_;
};

TEST_F(ChunkRun, ASourceFailingAheadIsReadFailedAfterTheChunksBeforeIt) {
  const Bytes bytes = Pattern(60 * kChunk);
  for (const std::size_t failAt : {std::size_t(10), 7 * kChunk + 500, 59 * kChunk}) {
    FailingSource source(bytes, failAt, false);
    const WatchedRun run = WatchRun(source, bytes.size());
    EXPECT_EQ(run.status, PayloadStatus::ReadFailed) << failAt;
    // Every batch before the one the source failed in, drained in order.
    const std::size_t whole = failAt / kChunk / 3 * 3;
    EXPECT_EQ(run.out, Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(whole * kChunk))) << failAt;
    EXPECT_EQ(run.reported, ReportsOf(whole));
    ExpectRulesKept(run);
  }
}

TEST_F(ChunkRun, ASourceRaisingAheadReachesTheCallerAfterTheChunksBeforeIt) {
  const Bytes bytes = Pattern(60 * kChunk);
  for (const std::size_t failAt : {std::size_t(10), 7 * kChunk + 500, 59 * kChunk}) {
    FailingSource source(bytes, failAt, true);
    std::size_t drained = 0;
    ChunkPool pool(kChunk, 3, kBatchRing, [] { return std::make_unique<XorWork>(std::nullopt); });
    ChunkReader reader(source, bytes.size());
    const auto fill = [&](ChunkBatch& batch) {
      while (!batch.Full() && !batch.HoldsLast()) reader.TakeInto(batch, kChunk);
      return PayloadStatus::Ok;
    };
    const auto drain = [&](ChunkBatch& batch) {
      drained += batch.Count();
      return PayloadStatus::Ok;
    };
    EXPECT_THROW(RunChunkBatches(pool, fill, drain), std::runtime_error) << failAt;
    EXPECT_EQ(drained, failAt / kChunk / 3 * 3) << failAt;
  }
}

// Delivers its bytes up to held, then waits in Read until let go: a pipe
// whose writer has nothing to send yet.
class HeldSource final : public ByteSource {
 public:
  HeldSource(const Bytes& bytes, std::size_t held) : pipe_(bytes, 1000), held_(held) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    if (delivered_ >= held_) {
      std::unique_lock lock(mutex_);
      waiting_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return free_; });
    }
    const std::size_t n = pipe_.Read(buffer, count);
    delivered_ += n;
    return n;
  }
  // Waits until a read is held, then lets it go.
  void LetGo() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_; });
    free_ = true;
    changed_.notify_all();
  }

 private:
  PipeSource pipe_;
  std::size_t held_;
  std::size_t delivered_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool free_ = false;
};

// The caller stops while a helper waits in a read a batch ahead: the run
// ends once that read returns (it is never cut short), and not before, so
// that the fill's objects outlive it.
TEST_F(ChunkRun, AStopWhileAReadWaitsAheadEndsTheRunOnceTheReadReturns) {
  const Bytes bytes = Pattern(60 * kChunk);
  HeldSource source(bytes, 6 * kChunk);  // two batches, then a read waits
  const WatchedRun run = WatchRun(source, bytes.size(), SIZE_MAX, 2, [&] { source.LetGo(); });
  EXPECT_EQ(run.status, PayloadStatus::Cancelled);
  EXPECT_EQ(run.reported, ReportsOf(2));
  ExpectRulesKept(run);
}

}  // namespace
}  // namespace quillock
