#pragma once
// The authenticated container: a 96-byte header whose last 32 bytes are an
// HMAC of the first 64, then the file in chunks sealed with AES-256-GCM. The
// password reaches the keys only through Argon2id, so unlike the legacy
// containers nothing in the file gives the key away; each chunk's nonce
// holds its number and a last-chunk flag, so a changed, reordered,
// truncated or extended file is refused. docs/format.md is the reference.
//
// Primitives come from libsodium (Argon2id) and OpenSSL's libcrypto
// (AES-256-GCM, HMAC-SHA-256, HKDF-SHA-256, random bytes), never from the
// legacy cipher library.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/byte_stream.h"
#include "base/chunk_pool.h"

namespace quillock::aead {

inline constexpr std::size_t kHeaderSize = 96;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kKeySize = 32;
inline constexpr std::uint8_t kFormatVersion = 1;
inline constexpr std::uint8_t kKdfArgon2id = 1;
inline constexpr std::uint8_t kCipherAes256Gcm = 1;
inline constexpr std::uint8_t kDefaultChunkLog2 = 16;

using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;
using Salt = std::array<std::uint8_t, 16>;
using FileNonce = std::array<std::uint8_t, 16>;

// Argon2id's cost: memory in KiB, passes, lanes (always 1 in this format).
struct KdfParams {
  std::uint32_t memoryKiB = 0;
  std::uint32_t passes = 0;
  std::uint8_t lanes = 1;
  friend bool operator==(const KdfParams&, const KdfParams&) = default;
};

// The three key strengths the settings offer: 64 MiB / 2 passes,
// 256 MiB / 3 passes (the default), 1 GiB / 4 passes.
KdfParams InteractiveParams();
KdfParams ModerateParams();
KdfParams SensitiveParams();

// Everything the header says, the HMAC aside.
struct Header {
  KdfParams kdf;
  Salt salt{};
  std::uint8_t chunkLog2 = kDefaultChunkLog2;
  FileNonce nonce{};
};

// False in a build made without libsodium and OpenSSL: the format is then
// recognised by its marker but can be neither written nor read.
bool InThisBuild();

// True when bytes start with "##$QA": an authenticated container of any
// version, as opposed to a legacy one ("##$" and two digits).
bool HasAuthenticatedMarker(const std::uint8_t* bytes, std::size_t size);

enum class HeaderFault {
  None,
  Truncated,         // fewer than 96 bytes
  NotAuthenticated,  // no "##$QA" marker
  UnknownVersion,
  UnknownKdf,
  UnknownCipher,
  BadKdfParams,      // memory outside 8 MiB..4 GiB, passes outside 1..64, lanes other than 1
  BadChunkSize,      // log2 outside 12..24
  ReservedNotZero,
};
// A short English phrase for the fault ("unknown format version", ...).
std::string_view DescribeHeaderFault(HeaderFault fault);

// Reads the fields of the first 64 bytes and checks them against the
// format's limits; the HMAC is checked later, once a key is derived.
// Nothing here depends on the password.
std::optional<Header> ParseHeader(const std::uint8_t* bytes, std::size_t size, HeaderFault& fault);

// 32 bytes of key material in memory that is wiped when it goes (and kept
// out of swap where the system allows).
class SecretKey {
 public:
  SecretKey();
  ~SecretKey();
  SecretKey(const SecretKey&);
  SecretKey& operator=(const SecretKey&);
  std::uint8_t* data() { return bytes_; }
  const std::uint8_t* data() const { return bytes_; }
  static constexpr std::size_t size() { return kKeySize; }

 private:
  std::uint8_t* bytes_;  // kKeySize bytes
};

// Argon2id v1.3 over the password's UTF-8 bytes. Raises DerivationError
// (aead/derivation.h) when the memory cannot be had. Every call counts
// (DerivationCount).
SecretKey DeriveMaster(std::string_view password, const Salt& salt, const KdfParams& params);
// Derivations run in this process so far: lets a test prove that a job of
// many files derives its key once.
std::uint64_t DerivationCount();

struct FileKeys {
  SecretKey header;   // HKDF-SHA-256(master, no salt, "quillock header v1")
  SecretKey payload;  // HKDF-SHA-256(master, salt = file nonce, "quillock payload v1")
};
FileKeys DeriveFileKeys(const SecretKey& master, const FileNonce& nonce);

// The 96 header bytes with their HMAC under the header key.
HeaderBytes SealHeader(const Header& header, const SecretKey& headerKey);
// True when the HMAC of bytes 0..63 under headerKey matches bytes 64..95
// (compared in constant time). A mismatch means a wrong password or a
// changed header: the two cannot be told apart.
bool HeaderAuthentic(const HeaderBytes& bytes, const SecretKey& headerKey);

// Fresh random bytes from the system's generator.
Salt RandomSalt();
FileNonce RandomNonce();

// The size of the sealed payload for a plaintext of plainSize bytes, and the
// plaintext size a payload of sealedSize bytes stands for (nullopt when no
// plaintext gives that size).
std::uint64_t SealedSize(std::uint64_t plainSize, unsigned chunkLog2);
std::optional<std::uint64_t> PlainSize(std::uint64_t sealedSize, unsigned chunkLog2);

// How a payload run ended, and the progress it reports after every chunk:
// the values both sealed formats share (base/chunk_pool.h).
using PayloadStatus = quillock::PayloadStatus;
using ChunkProgress = quillock::ChunkProgress;

// Seals plain into out in chunks of 2^chunkLog2 bytes, sealed side by side
// on the processor's cores, written in order: exactly plainSize bytes (a
// source that ends sooner is ReadFailed), or without a size the source to
// its end (a pipe). Memory stays a few batches of chunks whatever the size.
PayloadStatus SealPayload(ByteSource& plain, std::optional<std::uint64_t> plainSize, ByteSink& out,
                          const SecretKey& payloadKey, unsigned chunkLog2,
                          const ChunkProgress& progress = {});

// Opens a payload: sealedSize bytes (the container's size less the header),
// or without a size the source to its end. Damaged when a tag fails, the
// size is one no plaintext seals to (refused before a byte is read), the
// source ends without a valid last chunk, or a chunk follows the last. Only
// verified chunks reach out; on anything but Ok the bytes already written
// must be thrown away by the caller.
PayloadStatus OpenPayload(ByteSource& sealed, std::optional<std::uint64_t> sealedSize, ByteSink& out,
                          const SecretKey& payloadKey, unsigned chunkLog2,
                          const ChunkProgress& progress = {});

}  // namespace quillock::aead
