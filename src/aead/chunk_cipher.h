#pragma once
// AES-256-GCM over one chunk at a time, in place or from where the chunk
// lies into its batch slot. One of these per thread: it is keyed once and
// each chunk only sets its nonce, which keeps the cost per 64 KiB chunk
// close to that of the cipher itself.

#include <array>
#include <cstddef>
#include <cstdint>

#include "aead/sealed_format.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace quillock::aead {

// The 12-byte nonce of a chunk: its number as 11 bytes big-endian, then 1
// for the last chunk and 0 for any other. Binding the position and the end
// into the nonce is what makes a reordered, cut or extended payload fail.
using ChunkNonce = std::array<std::uint8_t, 12>;
ChunkNonce MakeChunkNonce(std::uint64_t index, bool last);

enum class ChunkDirection { Seal, Open };

class ChunkCipher {
 public:
  ChunkCipher(const SecretKey& payloadKey, ChunkDirection direction);
  ~ChunkCipher();
  ChunkCipher(const ChunkCipher&) = delete;
  ChunkCipher& operator=(const ChunkCipher&) = delete;

  // Encrypts size bytes of plain into sealed (the same place, or one that
  // does not overlap it) and stores the tag right after them.
  void Seal(const std::uint8_t* plain, std::size_t size, std::uint8_t* sealed, std::uint64_t index, bool last);
  // Decrypts size bytes of sealed, against the tag right after them, into
  // plain (the same place, or one that does not overlap it). False when the
  // tag fails; the bytes are then garbage and must not be used.
  bool Open(const std::uint8_t* sealed, std::size_t size, std::uint8_t* plain, std::uint64_t index, bool last);

 private:
  EVP_CIPHER_CTX* context_;
};

}  // namespace quillock::aead
