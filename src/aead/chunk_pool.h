#pragma once
// Seals or opens the chunks of one batch on all the processor's cores: the
// calling thread and one helper thread per further core take chunks from a
// shared counter, each with its own keyed cipher. The helpers live as long
// as the pool, one payload.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "aead/chunk_cipher.h"
#include "aead/payload_plan.h"

namespace quillock::aead {

// Consecutive chunks in one buffer, each in a slot of a whole chunk plus its
// tag, so that a batch's sealed bytes are one contiguous run.
class Batch {
 public:
  Batch(const ChunkPlan& plan, std::size_t capacity);
  std::uint8_t* Slot(std::size_t j) { return bytes_.get() + j * slotSize_; }
  std::size_t Capacity() const { return capacity_; }

  std::uint64_t firstIndex = 0;
  std::size_t count = 0;
  std::vector<std::uint8_t> tagFailed;  // per chunk, set by opening

 private:
  std::size_t slotSize_;
  std::size_t capacity_;
  std::unique_ptr<std::uint8_t[]> bytes_;  // left uninitialised: every byte used is read first
};

class ChunkPool {
 public:
  ChunkPool(const SecretKey& key, ChunkDirection direction, const ChunkPlan& plan);
  ~ChunkPool();
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  // Hands the batch to the helpers; the caller may read or write meanwhile.
  void Start(Batch& batch);
  // The caller takes the batch's remaining chunks too, then waits for the
  // helpers' last ones. Rethrows a helper's failure. Does nothing when no
  // batch is running.
  void Finish();
  // Stops handing out the running batch's chunks and waits for those begun.
  void Abandon();

 private:
  void HelperLoop(ChunkCipher& cipher);
  void TakeChunks(ChunkCipher& cipher);
  void Process(ChunkCipher& cipher, std::size_t j);
  std::exception_ptr WaitForHelpers();  // and the first failure, if any
  void StopHelpers();

  const ChunkDirection direction_;
  const ChunkPlan plan_;
  std::vector<std::unique_ptr<ChunkCipher>> ciphers_;  // [0] is the caller's
  std::vector<std::thread> helpers_;

  std::mutex mutex_;
  std::condition_variable started_;
  std::condition_variable finished_;
  std::uint64_t generation_ = 0;
  std::size_t helpersBusy_ = 0;
  bool stopping_ = false;
  bool running_ = false;
  Batch* batch_ = nullptr;
  std::atomic<std::size_t> nextChunk_{0};
  std::exception_ptr failure_;
};

}  // namespace quillock::aead
