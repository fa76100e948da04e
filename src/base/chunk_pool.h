#pragma once
// Seals or opens a payload's chunks on all the processor's cores, for any
// format whose chunks are sealed each on its own: the format supplies the
// work on one chunk (its cipher) and the steps that fill a batch from its
// source and drain one to its sink; this supplies the threads, the ring of
// batches and the claiming.
//
// A run fills a ring of batch buffers in order and publishes each; the
// helper threads (one per further core, started as chunks arrive, so a
// small file costs no thread at all) and the caller take published chunks
// in order from one counter, each with its own ChunkWork; the caller
// completes the oldest batch, drains it, and its buffer is filled again.
//
// Filling and draining are system calls that copy every byte through the
// kernel, and on one thread one after the other they bound the whole run.
// So the caller's thread only drains, in order: the writing and the
// progress, the one part that cannot be shared out (a file takes its writes
// one at a time). The filling is a task of its own, one batch at a time, in
// order, for whichever thread is free: a helper takes a buffer to fill
// before a chunk, so the reading runs a ring ahead of the writing; the
// caller fills only the first batch, and a batch it needs that nobody is
// filling (on one core, or while every helper is held up).
//
// With several batches published, the caller never sleeps while there is a
// chunk left to take: on a busy machine a helper may be scheduled late or
// stopped half-way through a chunk, and the caller then goes on with the
// chunks of the next batch instead of waiting for it. A helper that runs out
// of work sleeps; a batch published, or a buffer drained, wakes one, and a
// helper that takes a chunk with more left behind it wakes the next, so no
// more threads wake than the work keeps busy.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillock {

// How a payload run ended; both sealed formats report the same values.
enum class PayloadStatus {
  Ok,
  Damaged,      // a tag failed, the last chunk is missing, or data follows it
  ReadFailed,   // the source delivered fewer bytes than it should
  WriteFailed,  // the sink stored fewer bytes than it was given
  Cancelled,    // progress returned false
};

// Called in order after every chunk with the plaintext bytes done so far;
// returning false stops the work (Cancelled).
using ChunkProgress = std::function<bool(std::uint64_t plainDone)>;

// Batch buffers in the ring: while the caller writes one out, a helper reads
// the next into another, and those between them are sealed or wait sealed,
// so that the writing seldom waits, even when a helper is held up a while.
inline constexpr std::size_t kBatchRing = 4;

// Chunks read, sealed and written together: about 256 KiB, and at least one
// chunk per processing thread.
std::size_t ChunksPerBatch(std::size_t chunkBytes);

// The processors a pool's threads may run on, the caller's included. By
// default the standard library's count of the machine's; a platform layer
// that knows the processors this process may use (a CPU set, an affinity,
// which can leave it fewer than the machine has) sets its own count before
// any pool is made. count returns 0 when it cannot tell.
using ProcessorCount = std::size_t (*)();
void SetProcessorCount(ProcessorCount count);
std::size_t ProcessingThreads();

// Consecutive chunks of a payload in one buffer, each with a slot of the same
// size, so that a batch's output is one contiguous run when every chunk but
// the payload's last fills its slot. A chunk's input is its slot itself (read
// there, changed in place) or bytes the source keeps in memory, which the
// work reads while writing its output into the slot.
class ChunkBatch {
 public:
  ChunkBatch(std::size_t capacity, std::size_t slotSize);
  ~ChunkBatch();  // wipes the slots used: they held plaintext
  ChunkBatch(const ChunkBatch&) = delete;
  ChunkBatch& operator=(const ChunkBatch&) = delete;

  std::size_t Capacity() const { return capacity_; }
  std::size_t Count() const { return count_; }
  bool Full() const { return count_ == capacity_; }
  std::uint64_t FirstIndex() const { return firstIndex_; }
  std::uint64_t IndexOf(std::size_t j) const { return firstIndex_ + j; }

  std::uint8_t* Slot(std::size_t j) { return bytes_.get() + j * slotSize_; }
  const std::uint8_t* Slot(std::size_t j) const { return bytes_.get() + j * slotSize_; }
  // The slot of the next chunk, for a caller that reads its input there.
  std::uint8_t* NextSlot() { return Slot(count_); }
  // Adds the next chunk: size bytes of input at input (its slot, or where
  // the source keeps them). last: no chunk of the payload follows it.
  void Add(const std::uint8_t* input, std::size_t size, bool last);

  const std::uint8_t* Input(std::size_t j) const { return chunks_[j].input; }
  std::size_t InputSize(std::size_t j) const { return chunks_[j].size; }
  bool HoldsLast() const { return holdsLast_; }
  bool IsLast(std::size_t j) const { return holdsLast_ && j + 1 == count_; }
  // Set by the pool when the work refused the chunk (its tag failed).
  bool Refused(std::size_t j) const { return chunks_[j].refused != 0; }
  bool AnyRefused() const;

 private:
  friend class ChunkPool;
  struct Chunk {
    const std::uint8_t* input = nullptr;
    std::size_t size = 0;
    std::uint8_t refused = 0;  // one byte per chunk: threads set their own
  };
  void Start(std::uint64_t firstIndex);

  std::size_t capacity_;
  std::size_t slotSize_;
  std::unique_ptr<std::uint8_t[]> bytes_;  // left uninitialised: every byte used is written first
  std::vector<Chunk> chunks_;
  std::uint64_t firstIndex_ = 0;
  std::size_t count_ = 0;
  std::size_t slotsUsed_ = 0;  // the most slots any run of this buffer used
  bool holdsLast_ = false;
};

// The work on one chunk, supplied by a format. Each thread has its own, so
// it may keep a keyed cipher context from chunk to chunk.
class ChunkWork {
 public:
  virtual ~ChunkWork() = default;
  // Seals or opens chunk j of batch, from its input into its slot. False
  // refuses the chunk (its tag failed); a failure of the cipher library raises.
  virtual bool Process(ChunkBatch& batch, std::size_t j) = 0;
};
// Makes one ChunkWork; called on the caller's thread only, so that a key
// that cannot be set up is an ordinary exception of the caller's.
using ChunkWorkMaker = std::function<std::unique_ptr<ChunkWork>()>;

// One step of a run on a batch: filling it from the source, or writing it
// out (and reporting progress); anything but Ok stops the run.
using BatchStep = std::function<PayloadStatus(ChunkBatch&)>;

class ChunkPool {
 public:
  // perBatch chunks to a batch, each in a slot of slotSize bytes, ringSize
  // batch buffers (each made when first used).
  ChunkPool(std::size_t slotSize, std::size_t perBatch, std::size_t ringSize, ChunkWorkMaker makeWork);
  ~ChunkPool();
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

 private:
  friend PayloadStatus RunChunkBatches(ChunkPool& pool, const BatchStep& fill, const BatchStep& drain);
  class FillScope;

  // The run RunChunkBatches describes; a pool runs one payload.
  PayloadStatus Run(const BatchStep& fill, const BatchStep& drain);
  // The buffer batch number was filled into.
  ChunkBatch& Batch(std::uint64_t number) { return *ring_[number % ring_.size()]; }

  // The empty buffer of batch number, to be filled; asked for once the
  // batch ringSize before it was drained.
  ChunkBatch& StartBatch(std::uint64_t number);
  // The filled batch's chunks may be taken. Batches are published in order,
  // each full unless it holds the payload's last chunk, and none after that.
  void Publish(std::uint64_t number);
  // Takes chunks alongside the helpers until every chunk of the published
  // batch number is done; rethrows a failure of any chunk.
  void Complete(std::uint64_t number);

  void StartHelpersFor(std::uint64_t publishedChunks);
  void HelperLoop(ChunkWork& work);
  bool Claim(std::uint64_t& index);
  bool ChunksLeft() const;
  bool UrgentChunksLeft() const;
  void ProcessClaimed(ChunkWork& work, std::uint64_t index);
  bool BatchDone(std::uint64_t number) const;
  void Abandon();
  void StopHelpers();

  // The filling, one batch at a time by whichever thread is free; all under
  // mutex_. A buffer may be filled while the run lasts, no fill is under
  // way, none ended the filling, and the batch a ring before it was drained.
  bool FillOpen() const;
  void UpdateFillOpen();
  // Fills and publishes the next batch, the lock released meanwhile; a fill
  // that does not succeed, or the last batch, ends the filling.
  void FillNext(std::unique_lock<std::mutex>& lock);
  // Batch number's buffer may be filled again.
  void Drained(std::uint64_t number);
  // Waits until batch number is published (filling it when nobody else
  // does): true; or false with the status of the fill that ended before it,
  // rethrowing what that fill raised.
  bool AwaitPublished(std::uint64_t number, PayloadStatus& status);

  const std::size_t slotSize_;
  const std::size_t perBatch_;
  const std::size_t threadLimit_;  // the caller and the helpers
  const ChunkWorkMaker makeWork_;
  std::vector<std::unique_ptr<ChunkBatch>> ring_;
  std::unique_ptr<std::atomic<std::size_t>[]> done_;  // chunks done, per ring buffer
  std::vector<std::unique_ptr<ChunkWork>> works_;      // [0] is the caller's
  std::vector<std::thread> helpers_;
  bool ended_ = false;  // the batch holding the last chunk is published (by the thread filling)

  // The chunks published so far in the high half, the next chunk to take in
  // the low half: one word, so that taking a chunk and stopping the taking
  // cannot cross.
  std::atomic<std::uint64_t> claims_{0};
  std::atomic<std::uint64_t> totalDone_{0};

  std::mutex mutex_;
  std::condition_variable published_;  // helpers wait here for chunks or a buffer to fill
  std::condition_variable finished_;   // the caller waits here for a batch, published or done
  bool stopping_ = false;              // guarded by mutex_
  // Helpers asleep on published_: changed under mutex_, read without it
  // only as a hint of whether waking one is worth a system call.
  std::atomic<std::size_t> sleeping_{0};
  // Set before the last chunks taken are waited for; every step that pairs
  // it with the counts above is sequentially consistent.
  std::atomic<bool> abandoning_{false};
  std::exception_ptr failure_;         // guarded by mutex_

  // The filling, guarded by mutex_: the run's fill step, the next batch to
  // fill, whether a thread fills it now, the batches published and
  // drained, and where and why the filling ended (past the last batch with
  // Ok, or at the batch whose fill did not succeed).
  const BatchStep* fill_ = nullptr;
  std::uint64_t nextFill_ = 0;
  bool filling_ = false;
  std::uint64_t publishedBatches_ = 0;
  std::uint64_t drainedBatches_ = 0;
  bool fillEnded_ = false;
  std::uint64_t fillEnd_ = 0;
  PayloadStatus fillStatus_ = PayloadStatus::Ok;
  std::exception_ptr fillFailure_;
  // FillOpen() and drainedBatches_ as last set under mutex_, for a helper
  // to look at without it.
  std::atomic<bool> fillOpen_{false};
  std::atomic<std::uint64_t> drainedHint_{0};
};

// Runs a payload through the pool's ring: fills batches in order, a ring
// ahead, until one holds the last chunk, and completes and drains each in
// order. drain (the writing and the progress) runs on the caller's thread
// only; fill runs on any of the pool's threads, the caller's included, but
// one batch at a time and in order, so its source and state need no lock.
// The first status other than Ok, in the order of the batches, ends the
// run: a fill's is returned once the batches before it are drained, a
// drain's at once, and so is a failure raised by either step or by the work
// on a chunk. The run returns only once no fill is under way: one that waits
// (a pipe that delivers nothing) holds it up. Reading, the ciphers and
// writing overlap, and memory stays a few batches whatever the payload's size.
PayloadStatus RunChunkBatches(ChunkPool& pool, const BatchStep& fill, const BatchStep& drain);

}  // namespace quillock
