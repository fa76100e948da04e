#include <memory>
#include <stdexcept>

#include "aead/chunk_cipher.h"
#include "aead/payload_plan.h"
#include "aead/sealed_format.h"
#include "base/chunk_pool.h"
#include "base/chunk_reader.h"

namespace quillock::aead {
namespace {

// AES-256-GCM as the pool's work on one chunk: from where the chunk was
// taken into its slot.
class GcmChunkWork final : public ChunkWork {
 public:
  GcmChunkWork(const SecretKey& key, ChunkDirection direction) : cipher_(key, direction), direction_(direction) {}

  bool Process(ChunkBatch& batch, std::size_t j) override {
    const std::uint64_t index = batch.IndexOf(j);
    if (direction_ == ChunkDirection::Seal) {
      cipher_.Seal(batch.Input(j), batch.InputSize(j), batch.Slot(j), index, batch.IsLast(j));
      return true;
    }
    return cipher_.Open(batch.Input(j), batch.InputSize(j) - kTagSize, batch.Slot(j), index, batch.IsLast(j));
  }

 private:
  ChunkCipher cipher_;
  ChunkDirection direction_;
};

// The pool for a plan: whole chunk slots, the batches the chunk size asks for.
std::unique_ptr<ChunkPool> PoolFor(const ChunkPlan& plan, unsigned chunkLog2, const SecretKey& key,
                                   ChunkDirection direction) {
  // The pool counts chunks in half a word: 2^32 of them, 16 TiB at the
  // smallest chunk size the format allows. Refused before any work.
  if (plan.count > 0xFFFFFFFF) throw std::length_error("The file has too many chunks for this chunk size.");
  return std::make_unique<ChunkPool>(plan.SealedSlot(), ChunksPerBatch(chunkLog2), kBatchRing,
                                     [&key, direction] { return std::make_unique<GcmChunkWork>(key, direction); });
}

// Takes the batch's chunks, each of the size the plan gives it plus extra
// (the tag, when opening); a source that ends early is ReadFailed.
PayloadStatus TakeChunks(ChunkReader& reader, ChunkBatch& batch, const ChunkPlan& plan, std::size_t extra) {
  while (!batch.Full() && !batch.HoldsLast()) {
    const std::size_t size = plan.PlainSizeOf(batch.IndexOf(batch.Count())) + extra;
    if (reader.TakeInto(batch, size).size != size) return PayloadStatus::ReadFailed;
  }
  return PayloadStatus::Ok;
}

// Reports each chunk of a written batch; false when the caller wants to stop.
bool ReportChunks(const ChunkProgress& progress, const ChunkPlan& plan, const ChunkBatch& batch) {
  if (!progress) return true;
  for (std::size_t j = 0; j < batch.Count(); ++j)
    if (!progress(plan.PlainDoneAfter(batch.IndexOf(j)))) return false;
  return true;
}

}  // namespace

PayloadStatus SealPayload(ByteSource& plain, std::uint64_t plainSize, ByteSink& out,
                          const SecretKey& payloadKey, unsigned chunkLog2, const ChunkProgress& progress) {
  const ChunkPlan plan = PlanForPlain(plainSize, chunkLog2);
  const auto pool = PoolFor(plan, chunkLog2, payloadKey, ChunkDirection::Seal);
  ChunkReader reader(plain, plainSize);
  const auto takeChunks = [&](ChunkBatch& batch) { return TakeChunks(reader, batch, plan, 0); };
  const auto writeChunks = [&](ChunkBatch& batch) {
    // Every slot but the payload's last is full: the sealed chunks are one run.
    const std::size_t last = batch.Count() - 1;
    const std::size_t sealedBytes = last * plan.SealedSlot() + batch.InputSize(last) + kTagSize;
    if (out.Write(batch.Slot(0), sealedBytes) != sealedBytes) return PayloadStatus::WriteFailed;
    return ReportChunks(progress, plan, batch) ? PayloadStatus::Ok : PayloadStatus::Cancelled;
  };
  return RunChunkBatches(*pool, takeChunks, writeChunks);
}

PayloadStatus OpenPayload(ByteSource& sealed, std::uint64_t sealedSize, ByteSink& out,
                          const SecretKey& payloadKey, unsigned chunkLog2, const ChunkProgress& progress) {
  // A size no plaintext seals to means chunks were cut or added: refused
  // before a byte is read.
  const std::optional<std::uint64_t> plainSize = PlainSize(sealedSize, chunkLog2);
  if (!plainSize) return PayloadStatus::Damaged;
  const ChunkPlan plan = PlanForPlain(*plainSize, chunkLog2);
  const auto pool = PoolFor(plan, chunkLog2, payloadKey, ChunkDirection::Open);
  ChunkReader reader(sealed, sealedSize);
  const auto takeChunks = [&](ChunkBatch& batch) { return TakeChunks(reader, batch, plan, kTagSize); };
  const auto writeChunks = [&](ChunkBatch& batch) {
    // Nothing of a batch is written unless every chunk in it verified.
    if (batch.AnyRefused()) return PayloadStatus::Damaged;
    for (std::size_t j = 0; j < batch.Count(); ++j) {
      const std::size_t size = batch.InputSize(j) - kTagSize;
      if (out.Write(batch.Slot(j), size) != size) return PayloadStatus::WriteFailed;
      if (progress && !progress(plan.PlainDoneAfter(batch.IndexOf(j)))) return PayloadStatus::Cancelled;
    }
    return PayloadStatus::Ok;
  };
  return RunChunkBatches(*pool, takeChunks, writeChunks);
}

}  // namespace quillock::aead
