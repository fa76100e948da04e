#include "aead/chunk_workers.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/secure_wipe.h"

namespace quillock::aead {
namespace {

// One processing thread per core, the caller included, but never more
// threads than chunks: a small file costs no thread at all.
std::size_t HelperCount(const ChunkPlan& plan) {
  const std::uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::size_t(std::min(cores, plan.count) - 1);
}

constexpr std::uint64_t kHalf = 0xFFFFFFFF;
constexpr std::uint64_t Published(std::uint64_t claims) { return claims >> 32; }
constexpr std::uint64_t NextChunk(std::uint64_t claims) { return claims & kHalf; }

}  // namespace

Batch::Batch(const ChunkPlan& plan, std::size_t capacity)
    : tagFailed(capacity), slotSize_(plan.SealedSlot()), bytes_(new std::uint8_t[capacity * plan.SealedSlot()]) {}

Batch::~Batch() { SecureFill(bytes_.get(), tagFailed.size() * slotSize_, 0); }

ChunkWorkers::ChunkWorkers(const SecretKey& key, ChunkDirection direction, const ChunkPlan& plan,
                           std::size_t perBatch, std::size_t ringSize)
    : direction_(direction),
      plan_(plan),
      perBatch_(perBatch),
      batchCount_((plan.count + perBatch - 1) / perBatch),
      done_(new std::atomic<std::size_t>[ringSize]) {
  // Chunks are counted in half a word: 2^32 of them, 16 TiB at the
  // smallest chunk size the format allows.
  if (plan.count > kHalf) throw std::length_error("The file has too many chunks for this chunk size.");
  const std::size_t buffers = std::size_t(std::min<std::uint64_t>(ringSize, batchCount_));
  const std::size_t capacity = std::size_t(std::min<std::uint64_t>(perBatch, plan.count));
  for (std::size_t i = 0; i < buffers; ++i) {
    ring_.push_back(std::make_unique<Batch>(plan, capacity));
    done_[i].store(0, std::memory_order_relaxed);
  }
  // Ciphers are keyed here, on the caller's thread, so that a failure to
  // set one up is an ordinary exception rather than one in a helper.
  const std::size_t helpers = HelperCount(plan);
  for (std::size_t i = 0; i <= helpers; ++i)
    ciphers_.push_back(std::make_unique<ChunkCipher>(key, direction));
  try {
    for (std::size_t i = 1; i <= helpers; ++i)
      helpers_.emplace_back([this, cipher = ciphers_[i].get()] { HelperLoop(*cipher); });
  } catch (...) {
    StopHelpers();
    throw;
  }
}

ChunkWorkers::~ChunkWorkers() {
  Abandon();
  StopHelpers();
}

Batch& ChunkWorkers::BatchFor(std::uint64_t number) {
  Batch& batch = *ring_[number % ring_.size()];
  batch.firstIndex = number * perBatch_;
  batch.count = std::size_t(std::min<std::uint64_t>(perBatch_, plan_.count - batch.firstIndex));
  return batch;
}

void ChunkWorkers::Publish(std::uint64_t number) {
  const Batch& batch = *ring_[number % ring_.size()];
  done_[number % ring_.size()].store(0, std::memory_order_relaxed);
  {
    // Release: a helper that sees the new limit sees the batch's bytes too.
    std::lock_guard lock(mutex_);
    claims_.fetch_add(std::uint64_t(batch.count) << 32, std::memory_order_acq_rel);
  }
  published_.notify_all();
}

void ChunkWorkers::Complete(std::uint64_t number) {
  std::uint64_t index = 0;
  while (!BatchDone(number) && Claim(index)) ProcessClaimed(*ciphers_[0], index);
  std::unique_lock lock(mutex_);
  // Every chunk still missing is in a helper's hands: wait for it.
  finished_.wait(lock, [&] { return BatchDone(number); });
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

bool ChunkWorkers::BatchDone(std::uint64_t number) const {
  return done_[number % ring_.size()].load(std::memory_order_acquire) == ring_[number % ring_.size()]->count;
}

void ChunkWorkers::HelperLoop(ChunkCipher& cipher) {
  for (;;) {
    std::uint64_t index = 0;
    if (Claim(index)) {
      ProcessClaimed(cipher, index);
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

bool ChunkWorkers::Claim(std::uint64_t& index) {
  std::uint64_t claims = claims_.load(std::memory_order_acquire);
  do {
    if (NextChunk(claims) >= Published(claims)) return false;
  } while (!claims_.compare_exchange_weak(claims, claims + 1, std::memory_order_acq_rel));
  index = NextChunk(claims);
  return true;
}

void ChunkWorkers::ProcessClaimed(ChunkCipher& cipher, std::uint64_t index) {
  const std::uint64_t number = index / perBatch_;
  Batch& batch = *ring_[number % ring_.size()];
  const std::size_t j = std::size_t(index - batch.firstIndex);
  const std::size_t count = batch.count;  // read now: once the batch is done the caller reuses it
  const bool last = index + 1 == plan_.count;
  const std::size_t size = plan_.PlainSizeOf(index);
  try {
    if (direction_ == ChunkDirection::Seal)
      cipher.Seal(batch.Slot(j), size, index, last);
    else
      batch.tagFailed[j] = !cipher.Open(batch.Slot(j), size, index, last);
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

void ChunkWorkers::Abandon() {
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

void ChunkWorkers::StopHelpers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  published_.notify_all();
  for (auto& helper : helpers_) helper.join();
}

}  // namespace quillock::aead
