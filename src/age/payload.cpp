#include "age/payload.h"

#include <openssl/evp.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "base/chunk_reader.h"

namespace quillock::age {
namespace {

constexpr std::size_t kSlotSize = kChunkSize + kTagSize;

void Require(int result, const char* what) {
  if (result != 1) throw std::runtime_error(std::string("ChaCha20-Poly1305: ") + what + " failed.");
}

// ChaCha20-Poly1305 from libcrypto as the pool's work on one chunk, keyed
// once per thread; each chunk sets only its nonce. (libcrypto's, not
// libsodium's: with the processor's vector units it is the faster here.)
class ChaChaChunkWork final : public ChunkWork {
 public:
  ChaChaChunkWork(const Key& payloadKey, bool seal) : context_(EVP_CIPHER_CTX_new()), seal_(seal) {
    if (!context_) throw std::bad_alloc();
    if (EVP_CipherInit_ex(context_, EVP_chacha20_poly1305(), nullptr, payloadKey.data(), nullptr, seal ? 1 : 0) !=
        1) {
      EVP_CIPHER_CTX_free(context_);
      throw std::runtime_error("ChaCha20-Poly1305: key set-up failed.");
    }
  }
  ~ChaChaChunkWork() override { EVP_CIPHER_CTX_free(context_); }  // also clears the key
  ChaChaChunkWork(const ChaChaChunkWork&) = delete;
  ChaChaChunkWork& operator=(const ChaChaChunkWork&) = delete;

  bool Process(ChunkBatch& batch, std::size_t j) override {
    const auto nonce = ChunkNonce(batch.IndexOf(j), batch.IsLast(j));
    const std::uint8_t* in = batch.Input(j);
    std::uint8_t* out = batch.Slot(j);
    const std::size_t size = seal_ ? batch.InputSize(j) : batch.InputSize(j) - kTagSize;
    int length = 0;
    Require(EVP_CipherInit_ex(context_, nullptr, nullptr, nullptr, nonce.data(), seal_ ? 1 : 0), "nonce");
    if (size) Require(EVP_CipherUpdate(context_, out, &length, in, int(size)), seal_ ? "encryption" : "decryption");
    if (seal_) {
      Require(EVP_CipherFinal_ex(context_, out + size, &length), "finish");
      Require(EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_AEAD_GET_TAG, int(kTagSize), out + size), "tag");
      return true;
    }
    // libcrypto copies the expected tag in; it never writes through this pointer.
    Require(EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_AEAD_SET_TAG, int(kTagSize), const_cast<std::uint8_t*>(in + size)),
            "tag");
    std::uint8_t none[kTagSize];
    return EVP_CipherFinal_ex(context_, none, &length) == 1;
  }

 private:
  EVP_CIPHER_CTX* context_;
  bool seal_;
};

ChunkPool PoolFor(const Key& payloadKey, bool seal) {
  return ChunkPool(kSlotSize, ChunksPerBatch(kChunkSize), kBatchRing,
                   [&payloadKey, seal] { return std::make_unique<ChaChaChunkWork>(payloadKey, seal); });
}

std::uint64_t PlainDoneAfter(std::uint64_t index, std::size_t plainSize) { return index * kChunkSize + plainSize; }

bool ReadFully(ByteSource& source, std::uint8_t* into, std::size_t count) {
  for (std::size_t n; count > 0; into += n, count -= n)
    if ((n = source.Read(into, count)) == 0) return false;
  return true;
}

}  // namespace

std::uint64_t PayloadSizeFor(std::uint64_t plainSize) {
  const std::uint64_t chunks = plainSize == 0 ? 1 : (plainSize + kChunkSize - 1) / kChunkSize;
  return kPayloadNonceSize + plainSize + chunks * kTagSize;
}

std::optional<std::uint64_t> PlainSizeOfPayload(std::uint64_t payloadSize) {
  if (payloadSize < kPayloadNonceSize + kTagSize) return std::nullopt;
  const std::uint64_t sealed = payloadSize - kPayloadNonceSize;
  const std::uint64_t wholeChunks = sealed / kSlotSize;
  const std::uint64_t rest = sealed % kSlotSize;
  // The last chunk is whole, or short but not empty; only an empty file
  // has an empty one, its only chunk.
  if (rest == 0) return wholeChunks * kChunkSize;
  if (rest > kTagSize) return wholeChunks * kChunkSize + (rest - kTagSize);
  if (rest == kTagSize && wholeChunks == 0) return 0;
  return std::nullopt;
}

PayloadNonce RandomPayloadNonce() {
  PayloadNonce nonce{};
  RandomBytes(nonce.data(), nonce.size());
  return nonce;
}

Key PayloadKey(const FileKey& fileKey, const PayloadNonce& nonce) {
  return HkdfSha256(fileKey.data(), fileKey.size(), nonce.data(), nonce.size(), "payload");
}

std::array<std::uint8_t, 12> ChunkNonce(std::uint64_t index, bool last) {
  std::array<std::uint8_t, 12> nonce{};  // bytes 0..2 stay zero: a 64-bit counter fills the low 8 of the 11
  for (int i = 0; i < 8; ++i) nonce[10 - i] = std::uint8_t(index >> (8 * i));
  nonce[11] = last ? 1 : 0;
  return nonce;
}

PayloadStatus SealPayload(ByteSource& plain, ByteSink& out, const FileKey& fileKey, const PayloadNonce& nonce,
                          const ChunkProgress& progress, std::optional<std::uint64_t> plainSize) {
  const Key payloadKey = PayloadKey(fileKey, nonce);
  ChunkPool pool = PoolFor(payloadKey, true);
  if (out.Write(nonce.data(), nonce.size()) != nonce.size()) return PayloadStatus::WriteFailed;
  ChunkReader reader(plain, plainSize);
  const auto takeChunks = [&](ChunkBatch& batch) {
    while (!batch.Full() && !batch.HoldsLast()) {
      const bool last = reader.TakeInto(batch, kChunkSize).last;
      // A source that ends before the size it was said to have.
      if (last && plainSize && reader.Consumed() < *plainSize) return PayloadStatus::ReadFailed;
    }
    return PayloadStatus::Ok;
  };
  const auto writeChunks = [&](ChunkBatch& batch) {
    // Every slot but the payload's last is full: the sealed chunks are one run.
    const std::size_t last = batch.Count() - 1;
    const std::size_t sealedBytes = last * kSlotSize + batch.InputSize(last) + kTagSize;
    if (out.Write(batch.Slot(0), sealedBytes) != sealedBytes) return PayloadStatus::WriteFailed;
    for (std::size_t j = 0; progress && j < batch.Count(); ++j)
      if (!progress(PlainDoneAfter(batch.IndexOf(j), batch.InputSize(j)))) return PayloadStatus::Cancelled;
    return PayloadStatus::Ok;
  };
  return RunChunkBatches(pool, takeChunks, writeChunks);
}

PayloadStatus OpenPayload(ByteSource& sealed, ByteSink& out, const FileKey& fileKey, const ChunkProgress& progress) {
  PayloadNonce nonce{};
  if (!ReadFully(sealed, nonce.data(), nonce.size())) return PayloadStatus::Damaged;
  const Key payloadKey = PayloadKey(fileKey, nonce);
  ChunkPool pool = PoolFor(payloadKey, false);
  ChunkReader reader(sealed);
  const auto takeChunks = [&](ChunkBatch& batch) {
    while (!batch.Full() && !batch.HoldsLast()) {
      const bool first = batch.IndexOf(batch.Count()) == 0;
      const auto taken = reader.TakeInto(batch, kSlotSize);
      // Shorter than a tag: cut off. Only an empty file has an empty last chunk.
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
      if (progress && !progress(PlainDoneAfter(batch.IndexOf(j), size))) return PayloadStatus::Cancelled;
    }
    return PayloadStatus::Ok;
  };
  return RunChunkBatches(pool, takeChunks, writeChunks);
}

}  // namespace quillock::age
