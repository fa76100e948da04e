#pragma once
// Seals or opens chunks on all the processor's cores while the caller reads
// and writes. The caller fills a ring of batch buffers in order and
// publishes each; the helper threads (one per further core) and the caller
// take published chunks in order from one counter, each with its own keyed
// cipher; the caller then completes the oldest batch, writes it, and refills
// its buffer.
//
// With several batches published, the caller never sleeps while there is a
// chunk left to take: on a busy machine a helper may be scheduled late or
// stopped half-way through a chunk, and the caller then goes on with the
// chunks of the next batch instead of waiting for it.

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
  ~Batch();  // wipes the bytes: they held plaintext
  std::uint8_t* Slot(std::size_t j) { return bytes_.get() + j * slotSize_; }

  std::uint64_t firstIndex = 0;
  std::size_t count = 0;
  std::vector<std::uint8_t> tagFailed;  // per chunk, set by opening

 private:
  std::size_t slotSize_;
  std::unique_ptr<std::uint8_t[]> bytes_;  // left uninitialised: every byte used is read first
};

class ChunkWorkers {
 public:
  // perBatch chunks to a batch, ringSize batch buffers.
  ChunkWorkers(const SecretKey& key, ChunkDirection direction, const ChunkPlan& plan, std::size_t perBatch,
               std::size_t ringSize);
  ~ChunkWorkers();
  ChunkWorkers(const ChunkWorkers&) = delete;
  ChunkWorkers& operator=(const ChunkWorkers&) = delete;

  std::uint64_t BatchCount() const { return batchCount_; }
  std::size_t RingSize() const { return ring_.size(); }
  // The buffer of batch number, its first chunk and count set; the caller
  // fills it once the batch ringSize before it is complete.
  Batch& BatchFor(std::uint64_t number);
  // The filled batch's chunks may be taken. Batches are published in order.
  void Publish(std::uint64_t number);
  // Takes chunks alongside the helpers until every chunk of the published
  // batch number is done; rethrows a failure of any chunk.
  void Complete(std::uint64_t number);

 private:
  void HelperLoop(ChunkCipher& cipher);
  bool Claim(std::uint64_t& index);
  void ProcessClaimed(ChunkCipher& cipher, std::uint64_t index);
  bool BatchDone(std::uint64_t number) const;
  void Abandon();
  void StopHelpers();

  const ChunkDirection direction_;
  const ChunkPlan plan_;
  const std::size_t perBatch_;
  const std::uint64_t batchCount_;
  std::vector<std::unique_ptr<Batch>> ring_;
  std::unique_ptr<std::atomic<std::size_t>[]> done_;  // chunks done, per ring buffer
  std::vector<std::unique_ptr<ChunkCipher>> ciphers_;  // [0] is the caller's
  std::vector<std::thread> helpers_;

  // The chunks published so far in the high half, the next chunk to take in
  // the low half: one word, so that taking a chunk and stopping the taking
  // cannot cross.
  std::atomic<std::uint64_t> claims_{0};
  std::atomic<std::uint64_t> totalDone_{0};

  std::mutex mutex_;
  std::condition_variable published_;  // helpers wait here for chunks
  std::condition_variable finished_;   // the caller waits here for a batch
  bool stopping_ = false;              // guarded by mutex_
  // Set before the last chunks taken are waited for; every step that pairs
  // it with the counts above is sequentially consistent.
  std::atomic<bool> abandoning_{false};
  std::exception_ptr failure_;         // guarded by mutex_
};

}  // namespace quillock::aead
