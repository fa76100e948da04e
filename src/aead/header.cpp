/*
 * Converts the 96-byte container header between raw bytes and field values, and authenticates it.
 * ParseHeader checks layout and ranges without a key, so what it returns is unproven until
 * HeaderAuthentic accepts the same bytes. That order is forced: the header key comes from a master
 * derived with the salt and costs stored in the header itself. SealHeader applies the same range
 * checks, lays out the fields and appends an HMAC over them.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "aead/payload_plan.h"
#include "aead/sealed_format.h"

namespace quillock::aead {
namespace {

// Where each field sits in the 96 header bytes.
namespace at {
constexpr std::size_t kMarker = 0;       // "##$QA", 5 bytes
constexpr std::size_t kVersion = 5;
constexpr std::size_t kKdf = 6;
constexpr std::size_t kMemoryKiB = 7;    // 4 bytes
constexpr std::size_t kPasses = 11;      // 4 bytes
constexpr std::size_t kLanes = 15;
constexpr std::size_t kSalt = 16;        // 16 bytes
constexpr std::size_t kCipher = 32;
constexpr std::size_t kChunkLog2 = 33;
constexpr std::size_t kNonce = 34;       // 16 bytes
constexpr std::size_t kReserved = 50;    // 14 bytes, zero
// Doubles as the length of the input to HeaderMac: a field moved to or past this offset would not
// be authenticated.
constexpr std::size_t kMac = 64;         // 32 bytes over bytes 0..63
}  // namespace at

constexpr char kMarker[] = "##$QA";
// One less than sizeof kMarker, whose terminating NUL is not part of the format.
constexpr std::size_t kMarkerSize = 5;
constexpr std::size_t kReservedSize = at::kMac - at::kReserved;

// The format's limits on what a header may ask of a reader.
constexpr std::uint32_t kMinMemoryKiB = 8 * 1024;          // 8 MiB
constexpr std::uint32_t kMaxMemoryKiB = 4 * 1024 * 1024;   // 4 GiB
constexpr std::uint32_t kMinPasses = 1;
constexpr std::uint32_t kMaxPasses = 64;
constexpr std::uint8_t kLanes = 1;

// Built from single bytes because the fields sit at odd offsets (7 and 11) and must read the same
// on any host. Bytes 00 00 01 00 give 65536, that is 64 MiB as a memory cost.
std::uint32_t LoadLittle32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

void StoreLittle32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(value >> (8 * i));
}

// Shared by reader and writer so the two cannot drift apart. Lanes must be exactly 1, since
// DeriveMaster throws for anything else.
bool KdfParamsAllowed(const KdfParams& kdf) {
  return kdf.memoryKiB >= kMinMemoryKiB && kdf.memoryKiB <= kMaxMemoryKiB &&
         kdf.passes >= kMinPasses && kdf.passes <= kMaxPasses && kdf.lanes == kLanes;
}

bool ChunkLog2Allowed(unsigned chunkLog2) {
  return chunkLog2 >= kMinChunkLog2 && chunkLog2 <= kMaxChunkLog2;
}

using Mac = std::array<std::uint8_t, 32>;

Mac HeaderMac(const std::uint8_t* bytes, const SecretKey& headerKey) {
  Mac mac{};
  unsigned int length = 0;
  // The input stops at at::kMac, so the stored MAC is not part of what it covers.
  if (!HMAC(EVP_sha256(), headerKey.data(), int(headerKey.size()), bytes, at::kMac, mac.data(),
            &length) ||
      length != mac.size())
    throw std::runtime_error("HMAC-SHA-256 failed.");
  return mac;
}

}  // namespace

bool InThisBuild() { return true; }

// The size is tested first, so fewer than five bytes give false without being read.
bool HasAuthenticatedMarker(const std::uint8_t* bytes, std::size_t size) {
  return size >= kMarkerSize && std::memcmp(bytes, kMarker, kMarkerSize) == 0;
}

std::string_view DescribeHeaderFault(HeaderFault fault) {
  switch (fault) {
    case HeaderFault::None: return "no fault";
    case HeaderFault::Truncated: return "header cut short";
    case HeaderFault::NotAuthenticated: return "not an authenticated container";
    case HeaderFault::UnknownVersion: return "unknown format version";
    case HeaderFault::UnknownKdf: return "unknown key derivation";
    case HeaderFault::UnknownCipher: return "unknown payload cipher";
    case HeaderFault::BadKdfParams: return "key derivation parameters out of range";
    case HeaderFault::BadChunkSize: return "chunk size out of range";
    case HeaderFault::ReservedNotZero: return "reserved bytes not zero";
  }
  // Reached when the value matches no enumerator, such as one cast from an integer.
  return "unknown fault";
}

std::optional<Header> ParseHeader(const std::uint8_t* bytes, std::size_t size, HeaderFault& fault) {
  // Checked in the order a reader meets the fields, so the first fault is reported.
  auto refuse = [&fault](HeaderFault why) {
    fault = why;
    return std::nullopt;
  };
  // A foreign file is named as such even when it is short: ten bytes with another marker give
  // NotAuthenticated, while three bytes of anything give Truncated.
  if (size >= kMarkerSize && !HasAuthenticatedMarker(bytes, size))
    return refuse(HeaderFault::NotAuthenticated);
  // Past this check the fixed offsets are read with no further size tests.
  if (size < kHeaderSize) return refuse(HeaderFault::Truncated);
  if (bytes[at::kVersion] != kFormatVersion) return refuse(HeaderFault::UnknownVersion);
  if (bytes[at::kKdf] != kKdfArgon2id) return refuse(HeaderFault::UnknownKdf);
  if (bytes[at::kCipher] != kCipherAes256Gcm) return refuse(HeaderFault::UnknownCipher);

  Header header;
  header.kdf.memoryKiB = LoadLittle32(bytes + at::kMemoryKiB);
  header.kdf.passes = LoadLittle32(bytes + at::kPasses);
  header.kdf.lanes = bytes[at::kLanes];
  // These costs are still unauthenticated and must be used before the MAC can be checked, so this
  // range bounds what a forged header can ask for.
  if (!KdfParamsAllowed(header.kdf)) return refuse(HeaderFault::BadKdfParams);
  header.chunkLog2 = bytes[at::kChunkLog2];
  if (!ChunkLog2Allowed(header.chunkLog2)) return refuse(HeaderFault::BadChunkSize);
  const std::uint8_t* reserved = bytes + at::kReserved;
  if (std::any_of(reserved, reserved + kReservedSize, [](std::uint8_t b) { return b != 0; }))
    return refuse(HeaderFault::ReservedNotZero);

  std::memcpy(header.salt.data(), bytes + at::kSalt, header.salt.size());
  std::memcpy(header.nonce.data(), bytes + at::kNonce, header.nonce.size());
  // Clears whatever an earlier call left in the caller's variable.
  fault = HeaderFault::None;
  return header;
}

HeaderBytes SealHeader(const Header& header, const SecretKey& headerKey) {
  // A writer must not produce what its own readers refuse.
  if (!KdfParamsAllowed(header.kdf) || !ChunkLog2Allowed(header.chunkLog2))
    throw std::invalid_argument("Header parameters outside the format's limits.");
  // Zero-filled, which is what leaves the reserved bytes as ParseHeader requires them.
  HeaderBytes bytes{};
  std::memcpy(bytes.data() + at::kMarker, kMarker, kMarkerSize);
  bytes[at::kVersion] = kFormatVersion;
  bytes[at::kKdf] = kKdfArgon2id;
  StoreLittle32(bytes.data() + at::kMemoryKiB, header.kdf.memoryKiB);
  StoreLittle32(bytes.data() + at::kPasses, header.kdf.passes);
  bytes[at::kLanes] = header.kdf.lanes;
  std::memcpy(bytes.data() + at::kSalt, header.salt.data(), header.salt.size());
  bytes[at::kCipher] = kCipherAes256Gcm;
  bytes[at::kChunkLog2] = header.chunkLog2;
  std::memcpy(bytes.data() + at::kNonce, header.nonce.data(), header.nonce.size());
  // Must follow the last field store: a byte below at::kMac changed afterwards would make
  // HeaderAuthentic return false.
  const Mac mac = HeaderMac(bytes.data(), headerKey);
  std::memcpy(bytes.data() + at::kMac, mac.data(), mac.size());
  return bytes;
}

// Works on the raw bytes, not on a re-encoded Header. False means a wrong key or altered bytes,
// which it cannot tell apart; a failing HMAC throws instead.
bool HeaderAuthentic(const HeaderBytes& bytes, const SecretKey& headerKey) {
  const Mac mac = HeaderMac(bytes.data(), headerKey);
  // CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not
  // reveal how much of a guessed MAC matched.
  return CRYPTO_memcmp(mac.data(), bytes.data() + at::kMac, mac.size()) == 0;
}

}  // namespace quillock::aead
