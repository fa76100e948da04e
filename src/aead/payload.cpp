#include <algorithm>
#include <functional>

#include "aead/chunk_pool.h"
#include "aead/payload_plan.h"
#include "aead/sealed_format.h"

namespace quillock::aead {
namespace {

using BatchStep = std::function<PayloadStatus(Batch&)>;

// Reads until count bytes are in or the source has nothing more to give.
bool ReadFully(ByteSource& source, std::uint8_t* buffer, std::size_t count) {
  while (count) {
    const std::size_t got = source.Read(buffer, count);
    if (got == 0) return false;
    buffer += got;
    count -= got;
  }
  return true;
}

bool WriteFully(ByteSink& sink, const std::uint8_t* bytes, std::size_t count) {
  return sink.Write(bytes, count) == count;
}

// Runs the payload through two batch buffers: while the pool works on one,
// the caller writes out the batch before it and reads the next into the
// other, so reading, sealing and writing overlap and memory stays two
// batches whatever the file size.
class BatchRunner {
 public:
  BatchRunner(const SecretKey& key, ChunkDirection direction, const ChunkPlan& plan, unsigned chunkLog2)
      : plan_(plan),
        perBatch_(std::size_t(std::min<std::uint64_t>(ChunksPerBatch(chunkLog2), plan.count))),
        first_(plan, perBatch_),
        second_(plan, plan.count > perBatch_ ? perBatch_ : 0),
        pool_(key, direction, plan) {}

  PayloadStatus Run(const BatchStep& fill, const BatchStep& drain) {
    Batch* running = &first_;
    Batch* spare = &second_;
    if (const PayloadStatus filled = FillNext(*running, fill); filled != PayloadStatus::Ok) return filled;
    pool_.Start(*running);
    for (;;) {
      const PayloadStatus filled = FillNext(*spare, fill);
      pool_.Finish();
      if (filled == PayloadStatus::Ok && spare->count) pool_.Start(*spare);
      const PayloadStatus drained = drain(*running);
      if (drained != PayloadStatus::Ok) return drained;
      if (filled != PayloadStatus::Ok) return filled;
      if (!spare->count) return PayloadStatus::Ok;
      std::swap(running, spare);
    }
  }

 private:
  PayloadStatus FillNext(Batch& batch, const BatchStep& fill) {
    batch.firstIndex = nextIndex_;
    batch.count = std::size_t(std::min<std::uint64_t>(batch.Capacity(), plan_.count - nextIndex_));
    nextIndex_ += batch.count;
    return batch.count ? fill(batch) : PayloadStatus::Ok;
  }

  const ChunkPlan plan_;
  const std::size_t perBatch_;
  Batch first_;
  Batch second_;  // declared before the pool: the pool stops before the buffers go
  ChunkPool pool_;
  std::uint64_t nextIndex_ = 0;
};

// The sealed bytes of chunks firstIndex.. of a batch: whole slots, the last
// chunk of the payload possibly shorter.
std::size_t SealedBytesOf(const ChunkPlan& plan, const Batch& batch) {
  const std::uint64_t lastIndex = batch.firstIndex + batch.count - 1;
  return (batch.count - 1) * plan.SealedSlot() + plan.PlainSizeOf(lastIndex) + kTagSize;
}

// Reports each chunk of a written batch; false when the caller wants to stop.
bool ReportChunks(const ChunkProgress& progress, const ChunkPlan& plan, const Batch& batch) {
  if (!progress) return true;
  for (std::size_t j = 0; j < batch.count; ++j) {
    const std::uint64_t index = batch.firstIndex + j;
    if (!progress(index * plan.plainChunk + plan.PlainSizeOf(index))) return false;
  }
  return true;
}

}  // namespace

PayloadStatus SealPayload(ByteSource& plain, std::uint64_t plainSize, ByteSink& out,
                          const SecretKey& payloadKey, unsigned chunkLog2, const ChunkProgress& progress) {
  const ChunkPlan plan = PlanForPlain(plainSize, chunkLog2);
  const auto readChunks = [&](Batch& batch) {
    for (std::size_t j = 0; j < batch.count; ++j)
      if (!ReadFully(plain, batch.Slot(j), plan.PlainSizeOf(batch.firstIndex + j)))
        return PayloadStatus::ReadFailed;
    return PayloadStatus::Ok;
  };
  const auto writeChunks = [&](Batch& batch) {
    if (!WriteFully(out, batch.Slot(0), SealedBytesOf(plan, batch))) return PayloadStatus::WriteFailed;
    return ReportChunks(progress, plan, batch) ? PayloadStatus::Ok : PayloadStatus::Cancelled;
  };
  BatchRunner runner(payloadKey, ChunkDirection::Seal, plan, chunkLog2);
  return runner.Run(readChunks, writeChunks);
}

PayloadStatus OpenPayload(ByteSource& sealed, std::uint64_t sealedSize, ByteSink& out,
                          const SecretKey& payloadKey, unsigned chunkLog2, const ChunkProgress& progress) {
  // A size no plaintext seals to means chunks were cut or added: refused
  // before a byte is read.
  const std::optional<std::uint64_t> plainSize = PlainSize(sealedSize, chunkLog2);
  if (!plainSize) return PayloadStatus::Damaged;
  const ChunkPlan plan = PlanForPlain(*plainSize, chunkLog2);
  const auto readChunks = [&](Batch& batch) {
    std::fill_n(batch.tagFailed.begin(), batch.count, 0);
    return ReadFully(sealed, batch.Slot(0), SealedBytesOf(plan, batch)) ? PayloadStatus::Ok
                                                                         : PayloadStatus::ReadFailed;
  };
  const auto writeChunks = [&](Batch& batch) {
    // Nothing of a batch is written unless every chunk in it verified.
    if (std::any_of(batch.tagFailed.begin(), batch.tagFailed.begin() + batch.count,
                    [](std::uint8_t failed) { return failed != 0; }))
      return PayloadStatus::Damaged;
    for (std::size_t j = 0; j < batch.count; ++j) {
      const std::uint64_t index = batch.firstIndex + j;
      if (!WriteFully(out, batch.Slot(j), plan.PlainSizeOf(index))) return PayloadStatus::WriteFailed;
      if (progress && !progress(index * plan.plainChunk + plan.PlainSizeOf(index)))
        return PayloadStatus::Cancelled;
    }
    return PayloadStatus::Ok;
  };
  BatchRunner runner(payloadKey, ChunkDirection::Open, plan, chunkLog2);
  return runner.Run(readChunks, writeChunks);
}

}  // namespace quillock::aead
