#pragma once
// The payload of an age file (c2sp.org/age): a 16-byte nonce, then the
// plaintext in 64 KiB chunks, each sealed with ChaCha20-Poly1305 under
// HKDF-SHA-256(file key, nonce, "payload") with a nonce of its number and a
// last-chunk flag. Chunks are sealed and opened on every core
// (base/chunk_pool.h), and memory stays a few batches whatever the size.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "age/primitives.h"
#include "age/secret.h"
#include "base/byte_stream.h"
#include "base/chunk_pool.h"

namespace quillock::age {

inline constexpr std::size_t kChunkSize = std::size_t(64) << 10;
inline constexpr std::size_t kPayloadNonceSize = 16;
using PayloadNonce = std::array<std::uint8_t, kPayloadNonceSize>;

// The payload's size (nonce included) for plainSize bytes of plaintext,
// and the plaintext a payload of payloadSize bytes holds (nullopt when no
// plaintext seals to that size): for a progress bar's range, or to refuse
// a cut file before reading it.
std::uint64_t PayloadSizeFor(std::uint64_t plainSize);
std::optional<std::uint64_t> PlainSizeOfPayload(std::uint64_t payloadSize);

PayloadNonce RandomPayloadNonce();
Key PayloadKey(const FileKey& fileKey, const PayloadNonce& nonce);

// The 12-byte ChaCha20-Poly1305 nonce of a chunk: its number as 11 bytes
// big-endian, then 1 for the last chunk and 0 for any other.
std::array<std::uint8_t, 12> ChunkNonce(std::uint64_t index, bool last);

// Writes nonce, then plain sealed in chunks. With plainSize, exactly that
// many bytes are read (fewer is ReadFailed); without, the source is read to
// its end (a pipe).
PayloadStatus SealPayload(ByteSource& plain, ByteSink& out, const FileKey& fileKey, const PayloadNonce& nonce,
                          const ChunkProgress& progress = {}, std::optional<std::uint64_t> plainSize = std::nullopt);

// Reads the nonce and the chunks to the source's end: Damaged when a tag
// fails, the source ends without a valid last chunk, a chunk follows the
// last, or the last is empty after others. Only verified chunks reach out;
// on anything but Ok the bytes already written must be thrown away.
PayloadStatus OpenPayload(ByteSource& sealed, ByteSink& out, const FileKey& fileKey,
                          const ChunkProgress& progress = {});

}  // namespace quillock::age
