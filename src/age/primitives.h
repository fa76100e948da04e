#pragma once
// The primitives of the age format (c2sp.org/age), each a call into
// libsodium or OpenSSL's libcrypto: random bytes, HKDF-SHA-256,
// HMAC-SHA-256, ChaCha20-Poly1305 with the all-zero nonce for stanza bodies,
// X25519 and scrypt. Failures of the libraries raise std::runtime_error.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "age/secret.h"

namespace quillock::age {

inline constexpr std::size_t kKeySize = 32;  // X25519 keys and shares, wrap keys, the payload key
inline constexpr std::size_t kTagSize = 16;  // Poly1305
using Key = Secret<kKeySize>;
using Mac = std::array<std::uint8_t, 32>;

// Initialises libsodium on the first call (safe from any thread).
void EnsureSodiumReady();

void RandomBytes(std::uint8_t* bytes, std::size_t size);
// A fresh random file key: one per file, as the format requires.
FileKey NewFileKey();

// HKDF-SHA-256: extract with salt (empty: the format's "empty salt"), then
// expand with info into 32 bytes.
Key HkdfSha256(const std::uint8_t* ikm, std::size_t ikmSize, const std::uint8_t* salt, std::size_t saltSize,
               std::string_view info);

Mac HmacSha256(const Key& key, std::string_view data);
// Compares in constant time.
bool SameMac(const Mac& a, const Mac& b);

// A stanza body: the file key under ChaCha20-Poly1305 with the all-zero
// nonce, its tag after it (32 bytes).
std::vector<std::uint8_t> SealFileKey(const Key& wrapKey, const FileKey& fileKey);
// The file key in a 32-byte body, or nullopt when the tag fails.
std::optional<FileKey> OpenFileKey(const Key& wrapKey, const std::vector<std::uint8_t>& body);

// X25519 of scalar and point (RFC 7748); nullopt when the result is all
// zero bytes (a point of small order).
std::optional<Key> X25519(const Key& scalar, const std::uint8_t* point);
Key X25519Base(const Key& scalar);

// scrypt with r = 8, p = 1 and N = 2^workFactor into 32 bytes.
Key Scrypt(std::string_view passphrase, const std::vector<std::uint8_t>& salt, int workFactor);

}  // namespace quillock::age
