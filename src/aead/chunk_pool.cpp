/*
 * Runs one batch at a time on threads that sleep in between. Start resets a shared chunk counter
 * and raises a generation number, which wakes the helpers; Finish or Abandon must end that batch
 * before the next Start. A failure on any thread is parked in one slot and surfaces from Finish.
 */
#include "aead/chunk_pool.h"

#include <algorithm>
#include <utility>

namespace quillock::aead {
namespace {

// One processing thread per core, the caller included, but never more
// threads than chunks: a small file costs no thread at all.
std::size_t HelperCount(const ChunkPlan& plan) {
  // The core count may be reported as 0, hence the floor of 1. With 8 cores and 3 chunks this
  // gives 2 helpers; the subtraction is unsigned, so a plan needs at least one chunk.
  const std::uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::size_t(std::min(cores, plan.count) - 1);
}

}  // namespace

Batch::Batch(const ChunkPlan& plan, std::size_t capacity)
    : tagFailed(capacity),
      slotSize_(plan.SealedSlot()),
      capacity_(capacity),
      bytes_(new std::uint8_t[capacity * plan.SealedSlot()]) {}

ChunkPool::ChunkPool(const SecretKey& key, ChunkDirection direction, const ChunkPlan& plan)
    : direction_(direction), plan_(plan) {
  // Ciphers are keyed here, on the caller's thread, so that a failure to
  // set one up is an ordinary exception rather than one in a helper.
  const std::size_t helpers = HelperCount(plan);
  for (std::size_t i = 0; i <= helpers; ++i)
    ciphers_.push_back(std::make_unique<ChunkCipher>(key, direction));
  try {
    for (std::size_t i = 1; i <= helpers; ++i)
      helpers_.emplace_back([this, cipher = ciphers_[i].get()] { HelperLoop(*cipher); });
  } catch (...) {
    // A throwing constructor gets no destructor call, and destroying a joinable thread ends the
    // program.
    StopHelpers();
    throw;
  }
}

ChunkPool::~ChunkPool() {
  Abandon();
  StopHelpers();
}

void ChunkPool::StopHelpers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  started_.notify_all();
  for (auto& helper : helpers_) helper.join();
}

void ChunkPool::Start(Batch& batch) {
  {
    std::lock_guard lock(mutex_);
    batch_ = &batch;
    nextChunk_.store(0, std::memory_order_relaxed);
    helpersBusy_ = helpers_.size();
    running_ = true;
    ++generation_;
  }
  started_.notify_all();
}

void ChunkPool::Finish() {
  if (!running_) return;
  TakeChunks(*ciphers_[0]);
  if (std::exception_ptr failure = WaitForHelpers()) std::rethrow_exception(failure);
}

void ChunkPool::Abandon() {
  if (!running_) return;
  nextChunk_.store(batch_->count, std::memory_order_relaxed);
  WaitForHelpers();  // the work is thrown away, and with it any failure
}

std::exception_ptr ChunkPool::WaitForHelpers() {
  std::unique_lock lock(mutex_);
  // Counts helpers, not chunks: one that got no chunk still checks in, so none touches the batch
  // after this.
  finished_.wait(lock, [this] { return helpersBusy_ == 0; });
  running_ = false;
  return std::exchange(failure_, nullptr);
}

void ChunkPool::HelperLoop(ChunkCipher& cipher) {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // The generation lets a helper that was not yet waiting at Start still join the batch.
      started_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    TakeChunks(cipher);
    std::lock_guard lock(mutex_);
    if (--helpersBusy_ == 0) finished_.notify_one();
  }
}

void ChunkPool::TakeChunks(ChunkCipher& cipher) {
  const std::size_t count = batch_->count;
  try {
    for (std::size_t j = nextChunk_.fetch_add(1, std::memory_order_relaxed); j < count;
         j = nextChunk_.fetch_add(1, std::memory_order_relaxed))
      Process(cipher, j);
  } catch (...) {
    // Using up the counter makes the other threads stop after the chunk in hand.
    nextChunk_.store(count, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
  }
}

void ChunkPool::Process(ChunkCipher& cipher, std::size_t j) {
  Batch& batch = *batch_;
  const std::uint64_t index = batch.firstIndex + j;
  // In a plan of 10 chunks, slot 1 of a batch starting at 8 is index 9, the last.
  const bool last = index + 1 == plan_.count;
  const std::size_t size = plan_.PlainSizeOf(index);
  if (direction_ == ChunkDirection::Seal)
    cipher.Seal(batch.Slot(j), size, index, last);
  else
    batch.tagFailed[j] = !cipher.Open(batch.Slot(j), size, index, last);
}

}  // namespace quillock::aead
