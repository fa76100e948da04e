#include <algorithm>
#include <functional>

#include "aead/chunk_workers.h"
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

// Batch buffers in the ring: while the caller writes one out and reads the
// next, those published between them keep every core busy, even when a
// helper is held up for a while.
constexpr std::size_t kRingSize = 4;

// Runs the payload through the ring of batches: reading, sealing and
// writing overlap, and memory stays a few batches whatever the file size.
PayloadStatus RunBatches(const SecretKey& key, ChunkDirection direction, const ChunkPlan& plan,
                         unsigned chunkLog2, const BatchStep& fill, const BatchStep& drain) {
  ChunkWorkers workers(key, direction, plan, ChunksPerBatch(chunkLog2), kRingSize);
  const std::uint64_t batches = workers.BatchCount();
  std::uint64_t filled = 0;
  for (std::uint64_t n = 0; n < batches; ++n) {
    for (; filled < batches && filled < n + workers.RingSize(); ++filled) {
      if (const PayloadStatus status = fill(workers.BatchFor(filled)); status != PayloadStatus::Ok) return status;
      workers.Publish(filled);
    }
    workers.Complete(n);
    if (const PayloadStatus status = drain(workers.BatchFor(n)); status != PayloadStatus::Ok) return status;
  }
  return PayloadStatus::Ok;
}

// The sealed bytes of chunks firstIndex.. of a batch: whole slots, the last
// chunk of the payload possibly shorter.
std::size_t SealedBytesOf(const ChunkPlan& plan, const Batch& batch) {
  const std::uint64_t lastIndex = batch.firstIndex + batch.count - 1;
  return (batch.count - 1) * plan.SealedSlot() + plan.PlainSizeOf(lastIndex) + kTagSize;
}

// Reports each chunk of a written batch; false when the caller wants to stop.
bool ReportChunks(const ChunkProgress& progress, const ChunkPlan& plan, const Batch& batch) {
  if (!progress) return true;
  for (std::size_t j = 0; j < batch.count; ++j)
    if (!progress(plan.PlainDoneAfter(batch.firstIndex + j))) return false;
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
  return RunBatches(payloadKey, ChunkDirection::Seal, plan, chunkLog2, readChunks, writeChunks);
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
      if (progress && !progress(plan.PlainDoneAfter(index)))
        return PayloadStatus::Cancelled;
    }
    return PayloadStatus::Ok;
  };
  return RunBatches(payloadKey, ChunkDirection::Open, plan, chunkLog2, readChunks, writeChunks);
}

}  // namespace quillock::aead
