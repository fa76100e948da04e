#include "base/chunk_pool.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/secure_wipe.h"

namespace quillock {
namespace {

// Small enough that the ring of batches stays in the processor's own cache
// between reading and sealing (1 and 4 MiB measured slower), large enough
// for a few chunks per thread.
constexpr std::size_t kBatchBytes = std::size_t(256) << 10;

std::size_t ProcessingThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

constexpr std::uint64_t kHalf = 0xFFFFFFFF;
constexpr std::uint64_t Published(std::uint64_t claims) { return claims >> 32; }
constexpr std::uint64_t NextChunk(std::uint64_t claims) { return claims & kHalf; }

}  // namespace

std::size_t ChunksPerBatch(std::size_t chunkBytes) {
  return std::max(kBatchBytes / std::max<std::size_t>(chunkBytes, 1), ProcessingThreads());
}

// ---- the batch ------------------------------------------------------------------

ChunkBatch::ChunkBatch(std::size_t capacity, std::size_t slotSize)
    : capacity_(capacity), slotSize_(slotSize), bytes_(new std::uint8_t[capacity * slotSize]), chunks_(capacity) {}

ChunkBatch::~ChunkBatch() { SecureFill(bytes_.get(), slotsUsed_ * slotSize_, 0); }

void ChunkBatch::Start(std::uint64_t firstIndex) {
  firstIndex_ = firstIndex;
  count_ = 0;
  holdsLast_ = false;
}

void ChunkBatch::Add(const std::uint8_t* input, std::size_t size, bool last) {
  if (count_ == capacity_ || holdsLast_) throw std::logic_error("A chunk was added past its batch's end.");
  chunks_[count_] = Chunk{input, size, 0};
  ++count_;
  slotsUsed_ = std::max(slotsUsed_, count_);
  holdsLast_ = last;
}

bool ChunkBatch::AnyRefused() const {
  return std::any_of(chunks_.begin(), chunks_.begin() + std::ptrdiff_t(count_),
                     [](const Chunk& chunk) { return chunk.refused != 0; });
}

// ---- the pool -------------------------------------------------------------------

ChunkPool::ChunkPool(std::size_t slotSize, std::size_t perBatch, std::size_t ringSize, ChunkWorkMaker makeWork)
    : slotSize_(slotSize),
      perBatch_(std::max<std::size_t>(perBatch, 1)),
      threadLimit_(ProcessingThreads()),
      makeWork_(std::move(makeWork)),
      ring_(std::max<std::size_t>(ringSize, 1)),
      done_(new std::atomic<std::size_t>[ring_.size()]) {
  for (std::size_t i = 0; i < ring_.size(); ++i) done_[i].store(0, std::memory_order_relaxed);
  // The caller's own work is made first: a key that cannot be set up fails
  // here, before anything is read.
  works_.push_back(makeWork_());
}

ChunkPool::~ChunkPool() {
  Abandon();
  StopHelpers();
}

ChunkBatch& ChunkPool::StartBatch(std::uint64_t number) {
  std::unique_ptr<ChunkBatch>& buffer = ring_[number % ring_.size()];
  if (!buffer) buffer = std::make_unique<ChunkBatch>(perBatch_, slotSize_);
  buffer->Start(number * perBatch_);
  return *buffer;
}

void ChunkPool::Publish(std::uint64_t number) {
  const ChunkBatch& batch = Batch(number);
  if (ended_ || batch.Count() == 0 || (!batch.Full() && !batch.HoldsLast()))
    throw std::logic_error("A batch was published out of order.");
  ended_ = batch.HoldsLast();
  const std::uint64_t published = Published(claims_.load(std::memory_order_acquire)) + batch.Count();
  // Chunks are counted in half a word: 2^32 of them, 256 TiB in 64 KiB chunks.
  if (published > kHalf) throw std::length_error("The file has too many chunks for this chunk size.");
  StartHelpersFor(published);
  done_[number % ring_.size()].store(0, std::memory_order_relaxed);
  {
    // Release: a helper that sees the new limit sees the batch's bytes too.
    std::lock_guard lock(mutex_);
    claims_.fetch_add(std::uint64_t(batch.Count()) << 32, std::memory_order_acq_rel);
  }
  published_.notify_all();
}

// One processing thread per core, the caller included, but never more
// threads than chunks published.
void ChunkPool::StartHelpersFor(std::uint64_t publishedChunks) {
  const std::size_t wanted = std::size_t(std::min<std::uint64_t>(threadLimit_, publishedChunks));
  while (works_.size() < wanted) {
    works_.push_back(makeWork_());
    ChunkWork* work = works_.back().get();
    helpers_.emplace_back([this, work] { HelperLoop(*work); });
  }
}

void ChunkPool::Complete(std::uint64_t number) {
  std::uint64_t index = 0;
  while (!BatchDone(number) && Claim(index)) ProcessClaimed(*works_[0], index);
  std::unique_lock lock(mutex_);
  // Every chunk still missing is in a helper's hands: wait for it.
  finished_.wait(lock, [&] { return BatchDone(number); });
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

bool ChunkPool::BatchDone(std::uint64_t number) const {
  return done_[number % ring_.size()].load(std::memory_order_acquire) == ring_[number % ring_.size()]->Count();
}

void ChunkPool::HelperLoop(ChunkWork& work) {
  for (;;) {
    std::uint64_t index = 0;
    if (Claim(index)) {
      ProcessClaimed(work, index);
      continue;
    }
    std::unique_lock lock(mutex_);
    published_.wait(lock, [&] {
      const std::uint64_t claims = claims_.load(std::memory_order_acquire);
      return stopping_ || NextChunk(claims) < Published(claims);
    });
    if (stopping_) return;
  }
}

bool ChunkPool::Claim(std::uint64_t& index) {
  std::uint64_t claims = claims_.load(std::memory_order_acquire);
  do {
    if (NextChunk(claims) >= Published(claims)) return false;
  } while (!claims_.compare_exchange_weak(claims, claims + 1, std::memory_order_acq_rel));
  index = NextChunk(claims);
  return true;
}

void ChunkPool::ProcessClaimed(ChunkWork& work, std::uint64_t index) {
  const std::uint64_t number = index / perBatch_;
  ChunkBatch& batch = Batch(number);
  const std::size_t j = std::size_t(index - batch.FirstIndex());
  const std::size_t count = batch.Count();  // read now: once the batch is done the caller reuses it
  try {
    batch.chunks_[j].refused = work.Process(batch, j) ? 0 : 1;
  } catch (...) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
  }
  const bool batchComplete = done_[number % ring_.size()].fetch_add(1) + 1 == count;
  totalDone_.fetch_add(1);
  if (batchComplete || abandoning_.load()) {
    // Under the lock, so the caller cannot test and then sleep past this.
    std::lock_guard lock(mutex_);
    finished_.notify_all();
  }
}

void ChunkPool::Abandon() {
  std::unique_lock lock(mutex_);
  abandoning_.store(true);
  // Lower the limit to the chunks already taken: nothing more is handed out.
  std::uint64_t claims = claims_.load(std::memory_order_acquire);
  while (!claims_.compare_exchange_weak(claims, NextChunk(claims) << 32 | NextChunk(claims),
                                        std::memory_order_acq_rel)) {
  }
  const std::uint64_t taken = NextChunk(claims);
  finished_.wait(lock, [&] { return totalDone_.load() == taken; });
}

void ChunkPool::StopHelpers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  published_.notify_all();
  for (auto& helper : helpers_) helper.join();
}

// ---- a run ----------------------------------------------------------------------

PayloadStatus RunChunkBatches(ChunkPool& pool, const BatchStep& fill, const BatchStep& drain) {
  std::uint64_t filled = 0;
  bool ended = false;
  for (std::uint64_t n = 0; n < filled || !ended; ++n) {
    for (; !ended && filled < n + pool.RingSize(); ++filled) {
      ChunkBatch& batch = pool.StartBatch(filled);
      if (const PayloadStatus status = fill(batch); status != PayloadStatus::Ok) return status;
      pool.Publish(filled);
      ended = batch.HoldsLast();
    }
    pool.Complete(n);
    if (const PayloadStatus status = drain(pool.Batch(n)); status != PayloadStatus::Ok) return status;
  }
  return PayloadStatus::Ok;
}

}  // namespace quillock
