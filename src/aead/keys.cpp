#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <sodium.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "aead/derivation.h"
#include "aead/sealed_format.h"
#include "aead/sodium_ready.h"

namespace quillock::aead {
namespace {

std::atomic<std::uint64_t> derivations{0};

constexpr char kHeaderInfo[] = "quillock header v1";
constexpr char kPayloadInfo[] = "quillock payload v1";

struct KdfContextFree {
  void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
};

// Fetched once and kept for the life of the process: the lookup costs more
// than a derivation of 32 bytes.
EVP_KDF* Hkdf() {
  static EVP_KDF* const hkdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (!hkdf) throw std::runtime_error("HKDF is not available from libcrypto.");
  return hkdf;
}

// HKDF-SHA-256 (extract, then expand) of the master into 32 bytes; an empty
// salt is the format's "no salt", which the extract step pads with zeros.
SecretKey HkdfSha256(const SecretKey& master, const std::uint8_t* salt, std::size_t saltSize,
                     const char* info, std::size_t infoSize) {
  std::unique_ptr<EVP_KDF_CTX, KdfContextFree> context(EVP_KDF_CTX_new(Hkdf()));
  if (!context) throw std::bad_alloc();
  char digest[] = "SHA256";
  OSSL_PARAM params[5];
  OSSL_PARAM* param = params;
  *param++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  *param++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY,
                                               const_cast<std::uint8_t*>(master.data()), master.size());
  if (saltSize)
    *param++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt),
                                                 saltSize);
  *param++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info), infoSize);
  *param = OSSL_PARAM_construct_end();
  SecretKey key;
  if (EVP_KDF_derive(context.get(), key.data(), key.size(), params) != 1)
    throw std::runtime_error("HKDF-SHA-256 failed.");
  return key;
}

}  // namespace

SecretKey DeriveMaster(std::string_view password, const Salt& salt, const KdfParams& params) {
  EnsureSodiumReady();
  if (params.lanes != 1)
    throw std::invalid_argument("Argon2id runs with one lane in this format.");
  derivations.fetch_add(1, std::memory_order_relaxed);
  SecretKey master;
  // libsodium's Argon2id always uses one lane and takes its memory in bytes.
  const unsigned long long memoryBytes = std::uint64_t(params.memoryKiB) * 1024;
  const char* passwordBytes = password.empty() ? "" : password.data();
  if (crypto_pwhash_argon2id(master.data(), master.size(), passwordBytes, password.size(), salt.data(),
                             params.passes, std::size_t(memoryBytes),
                             crypto_pwhash_argon2id_ALG_ARGON2ID13) != 0)
    // The parameters passed the format's checks, which are within
    // libsodium's own: what failed is the allocation of Argon2id's memory.
    throw DerivationError("Argon2id could not get the " + MemoryText(params.memoryKiB) + " of memory it needs");
  return master;
}

std::uint64_t DerivationCount() { return derivations.load(std::memory_order_relaxed); }

FileKeys DeriveFileKeys(const SecretKey& master, const FileNonce& nonce) {
  return {HkdfSha256(master, nullptr, 0, kHeaderInfo, sizeof kHeaderInfo - 1),
          HkdfSha256(master, nonce.data(), nonce.size(), kPayloadInfo, sizeof kPayloadInfo - 1)};
}

}  // namespace quillock::aead
