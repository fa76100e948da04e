// The chunk pool and the chunk reader on their own, with a plain
// transformation as the work on a chunk: chunks cut where the stream ends
// whatever the source hands out per read, every byte in its chunk and in
// order, and a failure of the work on one chunk raised to the caller.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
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

}  // namespace
}  // namespace quillock
