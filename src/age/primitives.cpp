/*
 * Calls into libsodium and libcrypto, with results handed back as fixed-size values or vectors and
 * library failures raised as exceptions. OpenFileKey and X25519 also answer nullopt, since there a
 * refusal says something about the input rather than the machine. Whatever calls libsodium goes
 * through EnsureSodiumReady first; HKDF, HMAC and the MAC comparison use libcrypto and skip it.
 * The only state kept between calls is two function-local statics: the fetched HKDF and whether
 * libsodium started.
 */
#include "age/primitives.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <sodium.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace quillock::age {
namespace {

struct KdfContextFree {
  void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
};

// Fetched once and kept for the life of the process: the lookup costs more
// than a derivation of 32 bytes.
EVP_KDF* Hkdf() {
  static EVP_KDF* const hkdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  // A failed fetch is remembered too: the static stays null and every later call throws again.
  if (!hkdf) throw std::runtime_error("HKDF is not available from libcrypto.");
  return hkdf;
}

// The parameter stores the pointer, not a copy, so bytes must outlive the derivation. The cast
// only satisfies OpenSSL's non-const signature; a derivation reads its inputs.
OSSL_PARAM OctetParam(const char* name, const void* bytes, std::size_t size) {
  return OSSL_PARAM_construct_octet_string(name, const_cast<void*>(bytes), size);
}

// A fixed nonce is acceptable only while each wrap key seals a single file key, so wrap keys must
// come from a fresh salt or ephemeral secret.
constexpr std::uint8_t kZeroNonce[crypto_aead_chacha20poly1305_IETF_NPUBBYTES] = {};

}  // namespace

// sodium_init returns 1 when the library was already initialised, hence the test for >= 0 rather
// than == 0.
void EnsureSodiumReady() {
  // A function-local static runs its initialiser once even when several
  // jobs start at the same moment.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("The cryptography library libsodium could not start.");
}

void RandomBytes(std::uint8_t* bytes, std::size_t size) {
  EnsureSodiumReady();
  randombytes_buf(bytes, size);
}

FileKey NewFileKey() {
  FileKey fileKey;
  RandomBytes(fileKey.data(), fileKey.size());
  return fileKey;
}

Key HkdfSha256(const std::uint8_t* ikm, std::size_t ikmSize, const std::uint8_t* salt, std::size_t saltSize,
               std::string_view info) {
  std::unique_ptr<EVP_KDF_CTX, KdfContextFree> context(EVP_KDF_CTX_new(Hkdf()));
  if (!context) throw std::bad_alloc();
  char digest[] = "SHA256";
  // Digest, key, salt, info and the end marker fill all five slots; without a salt the end marker
  // lands in the fourth.
  OSSL_PARAM params[5];
  OSSL_PARAM* param = params;
  *param++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  *param++ = OctetParam(OSSL_KDF_PARAM_KEY, ikm, ikmSize);
  // No salt is HKDF's zero-filled one, which is what the format's empty salt means.
  if (saltSize) *param++ = OctetParam(OSSL_KDF_PARAM_SALT, salt, saltSize);
  *param++ = OctetParam(OSSL_KDF_PARAM_INFO, info.data(), info.size());
  *param = OSSL_PARAM_construct_end();
  Key key;
  if (EVP_KDF_derive(context.get(), key.data(), key.size(), params) != 1)
    throw std::runtime_error("HKDF-SHA-256 failed.");
  return key;
}

Mac HmacSha256(const Key& key, std::string_view data) {
  Mac mac{};
  std::size_t size = 0;
  // The size check matters because a shorter result would leave the rest of mac at zero and still
  // look complete.
  if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                 reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                 mac.data(), mac.size(), &size) ||
      size != mac.size())
    throw std::runtime_error("HMAC-SHA-256 failed.");
  return mac;
}

// An ordinary comparison may stop at the first differing byte, and its timing would tell how much
// of a MAC matched.
bool SameMac(const Mac& a, const Mac& b) { return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0; }

std::vector<std::uint8_t> SealFileKey(const Key& wrapKey, const FileKey& fileKey) {
  EnsureSodiumReady();
  std::vector<std::uint8_t> body(fileKey.size() + kTagSize);
  // The 16-byte key and its 16-byte tag fill the 32-byte body exactly, so the written length is
  // not asked for.
  crypto_aead_chacha20poly1305_ietf_encrypt(body.data(), nullptr, fileKey.data(), fileKey.size(), nullptr, 0,
                                            nullptr, kZeroNonce, wrapKey.data());
  return body;
}

std::optional<FileKey> OpenFileKey(const Key& wrapKey, const std::vector<std::uint8_t>& body) {
  EnsureSodiumReady();
  FileKey fileKey;
  // The size test must come first: decryption writes body.size() - kTagSize bytes, which fits
  // fileKey only when that is 16.
  if (body.size() != fileKey.size() + kTagSize ||
      crypto_aead_chacha20poly1305_ietf_decrypt(fileKey.data(), nullptr, nullptr, body.data(), body.size(),
                                                nullptr, 0, kZeroNonce, wrapKey.data()) != 0)
    return std::nullopt;
  return fileKey;
}

// The caller vouches for 32 readable bytes at point, as a bare pointer carries no length.
std::optional<Key> X25519(const Key& scalar, const std::uint8_t* point) {
  EnsureSodiumReady();
  Key shared;
  // libsodium refuses an all-zero result itself; the check here says so
  // whatever the library's version.
  if (crypto_scalarmult_curve25519(shared.data(), scalar.data(), point) != 0 ||
      sodium_is_zero(shared.data(), shared.size()))
    return std::nullopt;
  return shared;
}

Key X25519Base(const Key& scalar) {
  EnsureSodiumReady();
  Key point;
  if (crypto_scalarmult_curve25519_base(point.data(), scalar.data()) != 0)
    throw std::runtime_error("X25519 could not make a public key.");
  return point;
}

Key Scrypt(std::string_view passphrase, const std::vector<std::uint8_t>& salt, int workFactor) {
  // N = 2^workFactor must fit in 64 bits; a reader's limit keeps it far lower.
  if (workFactor < 1 || workFactor > 63) throw std::invalid_argument("An scrypt work factor must lie in 1..63.");
  EnsureSodiumReady();
  Key key;
  // An empty string_view may hold a null pointer, so a valid address is passed along with the zero
  // length.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(passphrase.empty() ? "" : passphrase.data());
  if (crypto_pwhash_scryptsalsa208sha256_ll(bytes, passphrase.size(), salt.data(), salt.size(),
                                            std::uint64_t(1) << workFactor, 8, 1, key.data(), key.size()) != 0)
    throw std::runtime_error("scrypt could not run: not enough memory for work factor " +
                             std::to_string(workFactor) + ".");
  return key;
}

}  // namespace quillock::age
