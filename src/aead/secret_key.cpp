#include <sodium.h>

#include <cstring>
#include <new>

#include "aead/sealed_format.h"
#include "aead/sodium_ready.h"

namespace quillock::aead {
namespace {

// libsodium's guarded allocation: the bytes sit between inaccessible pages,
// are locked out of swap where the limits allow, and are zeroed when freed.
std::uint8_t* AllocateKeyBytes() {
  EnsureSodiumReady();
  void* bytes = sodium_malloc(kKeySize);
  if (!bytes) throw std::bad_alloc();
  sodium_memzero(bytes, kKeySize);
  return static_cast<std::uint8_t*>(bytes);
}

}  // namespace

SecretKey::SecretKey() : bytes_(AllocateKeyBytes()) {}

SecretKey::~SecretKey() { sodium_free(bytes_); }

SecretKey::SecretKey(const SecretKey& other) : bytes_(AllocateKeyBytes()) {
  std::memcpy(bytes_, other.bytes_, kKeySize);
}

SecretKey& SecretKey::operator=(const SecretKey& other) {
  if (this != &other) std::memcpy(bytes_, other.bytes_, kKeySize);
  return *this;
}

}  // namespace quillock::aead
