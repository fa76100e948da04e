#include <memory>
#include <optional>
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

// The plaintext bytes of a whole chunk, refused (std::invalid_argument)
// outside the format's sizes. The pool counts chunks in half a word: 2^32 of
// them, 16 TiB at the smallest chunk size; a payload whose size says it has
// more is refused before any work, one that streams when it gets there.
std::size_t ChunkBytes(unsigned chunkLog2, std::optional<std::uint64_t> plainSize) {
  const ChunkPlan plan = PlanForPlain(plainSize.value_or(0), chunkLog2);
  if (plan.count > 0xFFFFFFFF) throw std::length_error("The file has too many chunks for this chunk size.");
  return plan.plainChunk;
}

ChunkPool PoolFor(std::size_t chunkBytes, const SecretKey& key, ChunkDirection direction) {
  return ChunkPool(chunkBytes + kTagSize, quillock::ChunksPerBatch(chunkBytes), kBatchRing,
                   [&key, direction] { return std::make_unique<GcmChunkWork>(key, direction); });
}

// Reports each chunk of a written batch with the plaintext done after it;
// false when the caller wants to stop.
bool ReportChunks(const ChunkProgress& progress, std::size_t chunkBytes, const ChunkBatch& batch) {
  if (!progress) return true;
  for (std::size_t j = 0; j < batch.Count(); ++j)
    if (!progress(batch.IndexOf(j) * chunkBytes + batch.InputSize(j))) return false;
  return true;
}

// A source that ends before the size it was said to have.
bool EndedEarly(const ChunkReader& reader, bool last, std::optional<std::uint64_t> size) {
  return last && size && reader.Consumed() < *size;
}

}  // namespace

PayloadStatus SealPayload(ByteSource& plain, std::optional<std::uint64_t> plainSize, ByteSink& out,
                          const SecretKey& payloadKey, unsigned chunkLog2, const ChunkProgress& progress) {
  const std::size_t chunkBytes = ChunkBytes(chunkLog2, plainSize);
  ChunkPool pool = PoolFor(chunkBytes, payloadKey, ChunkDirection::Seal);
  ChunkReader reader(plain, plainSize);
  const auto takeChunks = [&](ChunkBatch& batch) {
    while (!batch.Full() && !batch.HoldsLast())
      if (EndedEarly(reader, reader.TakeInto(batch, chunkBytes).last, plainSize)) return PayloadStatus::ReadFailed;
    return PayloadStatus::Ok;
  };
  const auto writeChunks = [&](ChunkBatch& batch) {
    // Every slot but the payload's last is full: the sealed chunks are one run.
    const std::size_t last = batch.Count() - 1;
    const std::size_t sealedBytes = last * (chunkBytes + kTagSize) + batch.InputSize(last) + kTagSize;
    if (out.Write(batch.Slot(0), sealedBytes) != sealedBytes) return PayloadStatus::WriteFailed;
    return ReportChunks(progress, chunkBytes, batch) ? PayloadStatus::Ok : PayloadStatus::Cancelled;
  };
  return RunChunkBatches(pool, takeChunks, writeChunks);
}

PayloadStatus OpenPayload(ByteSource& sealed, std::optional<std::uint64_t> sealedSize, ByteSink& out,
                          const SecretKey& payloadKey, unsigned chunkLog2, const ChunkProgress& progress) {
  // A size no plaintext seals to means chunks were cut or added: refused
  // before a byte is read.
  std::optional<std::uint64_t> plainSize;
  if (sealedSize && !(plainSize = PlainSize(*sealedSize, chunkLog2))) return PayloadStatus::Damaged;
  const std::size_t chunkBytes = ChunkBytes(chunkLog2, plainSize);
  ChunkPool pool = PoolFor(chunkBytes, payloadKey, ChunkDirection::Open);
  ChunkReader reader(sealed, sealedSize);
  const auto takeChunks = [&](ChunkBatch& batch) {
    while (!batch.Full() && !batch.HoldsLast()) {
      const bool first = batch.IndexOf(batch.Count()) == 0;
      const ChunkReader::Taken taken = reader.TakeInto(batch, chunkBytes + kTagSize);
      if (EndedEarly(reader, taken.last, sealedSize)) return PayloadStatus::ReadFailed;
      // Shorter than a tag: cut off. Only an empty file has an empty last
      // chunk; after whole chunks it is one a writer never makes.
      if (taken.size < kTagSize || (taken.size == kTagSize && !first)) return PayloadStatus::Damaged;
    }
    return PayloadStatus::Ok;
  };
  const auto writeChunks = [&](ChunkBatch& batch) {
    // Nothing of a batch is written unless every chunk in it verified.
    if (batch.AnyRefused()) return PayloadStatus::Damaged;
    for (std::size_t j = 0; j < batch.Count(); ++j) {
      const std::size_t size = batch.InputSize(j) - kTagSize;
      if (out.Write(batch.Slot(j), size) != size) return PayloadStatus::WriteFailed;
      if (progress && !progress(batch.IndexOf(j) * chunkBytes + size)) return PayloadStatus::Cancelled;
    }
    return PayloadStatus::Ok;
  };
  return RunChunkBatches(pool, takeChunks, writeChunks);
}

}  // namespace quillock::aead
