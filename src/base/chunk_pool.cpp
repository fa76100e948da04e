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

std::atomic<ProcessorCount> processorCount{nullptr};

constexpr std::uint64_t kHalf = 0xFFFFFFFF;
constexpr std::uint64_t Published(std::uint64_t claims) { return claims >> 32; }
constexpr std::uint64_t NextChunk(std::uint64_t claims) { return claims & kHalf; }

}  // namespace

void SetProcessorCount(ProcessorCount count) { processorCount.store(count); }

std::size_t ProcessingThreads() {
  const ProcessorCount count = processorCount.load();
  const std::size_t counted = count ? count() : 0;
  return counted ? counted : std::max(1u, std::thread::hardware_concurrency());
}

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
  done_[number % ring_.size()].store(0, std::memory_order_relaxed);
  bool wake = false;
  {
    // Release: a thread that sees the new limit sees the batch's bytes too.
    std::lock_guard lock(mutex_);
    claims_.fetch_add(std::uint64_t(batch.Count()) << 32, std::memory_order_acq_rel);
    publishedBatches_ = number + 1;
    wake = sleeping_.load() > 0;
  }
  // One helper: it wakes the next if it leaves chunks behind.
  if (wake) published_.notify_one();
  finished_.notify_all();  // the caller, if it waits for this batch
}

// One processing thread per core, the caller included, but never more
// threads than chunks published. Called on the caller's thread only.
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
    // A buffer to fill comes first: the sooner a batch is read, the longer
    // its chunks wait for a thread, not a thread for chunks.
    if (fillOpen_.load(std::memory_order_relaxed)) {
      std::unique_lock lock(mutex_);
      if (FillOpen()) {
        FillNext(lock);
        continue;
      }
    }
    std::uint64_t index = 0;
    if (Claim(index)) {
      if (sleeping_.load(std::memory_order_relaxed) > 0 && UrgentChunksLeft()) published_.notify_one();
      ProcessClaimed(work, index);
      continue;
    }
    std::unique_lock lock(mutex_);
    if (FillOpen()) {
      FillNext(lock);
      continue;
    }
    sleeping_.fetch_add(1);
    published_.wait(lock, [&] { return stopping_ || ChunksLeft() || FillOpen(); });
    sleeping_.fetch_sub(1);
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

bool ChunkPool::ChunksLeft() const {
  const std::uint64_t claims = claims_.load(std::memory_order_acquire);
  return NextChunk(claims) < Published(claims);
}

// Chunks are left that the caller drains next or right after: worth
// waking another helper for. Those of batches further ahead wait for the
// writing anyway, and the threads awake get through them before it comes to
// them (or they become urgent): waking a thread costs more than a chunk.
bool ChunkPool::UrgentChunksLeft() const {
  const std::uint64_t claims = claims_.load(std::memory_order_acquire);
  return NextChunk(claims) < Published(claims) &&
         NextChunk(claims) / perBatch_ <= drainedHint_.load(std::memory_order_relaxed) + 1;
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

// ---- filling ----------------------------------------------------------------------

bool ChunkPool::FillOpen() const {
  return fill_ && !filling_ && !fillEnded_ && nextFill_ < drainedBatches_ + ring_.size();
}

void ChunkPool::UpdateFillOpen() { fillOpen_.store(FillOpen(), std::memory_order_relaxed); }

void ChunkPool::FillNext(std::unique_lock<std::mutex>& lock) {
  const std::uint64_t number = nextFill_;
  const BatchStep& fill = *fill_;  // stays until the filling_ set here is cleared
  filling_ = true;
  UpdateFillOpen();
  lock.unlock();
  PayloadStatus status = PayloadStatus::Ok;
  std::exception_ptr failure;
  bool last = false;
  try {
    ChunkBatch& batch = StartBatch(number);
    if ((status = fill(batch)) == PayloadStatus::Ok) {
      Publish(number);
      last = batch.HoldsLast();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  filling_ = false;
  if (status != PayloadStatus::Ok || failure || last) {
    fillEnded_ = true;
    fillEnd_ = status == PayloadStatus::Ok && !failure ? number + 1 : number;
    fillStatus_ = status;
    fillFailure_ = std::move(failure);
  } else {
    nextFill_ = number + 1;
  }
  UpdateFillOpen();
  // The caller, if it waits for this batch, for the filling to end, or to
  // know that no fill is under way.
  finished_.notify_all();
}

void ChunkPool::Drained(std::uint64_t number) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    drainedBatches_ = number + 1;
    drainedHint_.store(number + 1, std::memory_order_relaxed);
    UpdateFillOpen();
    // A helper to fill, once half the ring is free: waking a thread costs
    // the caller's thread (the writing) tens of microseconds, and the
    // batches still ahead keep the writing busy meanwhile.
    const std::uint64_t free = drainedBatches_ + ring_.size() - nextFill_;
    wake = FillOpen() && sleeping_.load() > 0 && 2 * free >= ring_.size();
  }
  if (wake) published_.notify_one();
}

bool ChunkPool::AwaitPublished(std::uint64_t number, PayloadStatus& status) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (publishedBatches_ > number) return true;
    if (fillEnded_ && fillEnd_ <= number) {
      if (fillFailure_) std::rethrow_exception(std::exchange(fillFailure_, nullptr));
      status = fillStatus_;
      return false;
    }
    // No helper is filling the batch the caller needs (there may be none):
    // the caller fills it rather than wait.
    if (FillOpen()) {
      FillNext(lock);
      continue;
    }
    finished_.wait(lock);
  }
}

// ---- a run ----------------------------------------------------------------------

// Ends a run's filling however the run ends: no fill starts after it, and
// the one under way (a read) is waited for, never cut short, since the
// fill step's objects go with the run.
class ChunkPool::FillScope {
 public:
  FillScope(ChunkPool& pool, const BatchStep& fill) : pool_(pool) {
    std::lock_guard lock(pool_.mutex_);
    pool_.fill_ = &fill;
    pool_.UpdateFillOpen();
  }
  ~FillScope() {
    std::unique_lock lock(pool_.mutex_);
    pool_.fill_ = nullptr;
    pool_.UpdateFillOpen();
    pool_.finished_.wait(lock, [&] { return !pool_.filling_; });
  }
  FillScope(const FillScope&) = delete;
  FillScope& operator=(const FillScope&) = delete;

 private:
  ChunkPool& pool_;
};

PayloadStatus ChunkPool::Run(const BatchStep& fill, const BatchStep& drain) {
  FillScope filling(*this, fill);
  for (std::uint64_t n = 0;; ++n) {
    PayloadStatus status = PayloadStatus::Ok;
    // The first batch is filled here, before any helper starts: a payload
    // of one chunk costs no thread.
    const bool published = AwaitPublished(n, status);
    StartHelpersFor(Published(claims_.load(std::memory_order_acquire)));
    if (!published) return status;
    Complete(n);
    ChunkBatch& batch = Batch(n);
    if ((status = drain(batch)) != PayloadStatus::Ok) return status;
    if (batch.HoldsLast()) return PayloadStatus::Ok;
    Drained(n);
  }
}

PayloadStatus RunChunkBatches(ChunkPool& pool, const BatchStep& fill, const BatchStep& drain) {
  return pool.Run(fill, drain);
}

}  // namespace quillock
