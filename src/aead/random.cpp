/*
 * Fills fixed-size arrays with bytes from OpenSSL's generator for the salt and the file nonce, and
 * throws when the generator reports failure.
 */
#include <openssl/rand.h>

#include <stdexcept>

#include "aead/sealed_format.h"

namespace quillock::aead {
namespace {

template <class Array>
Array RandomBytes() {
  Array bytes{};
  if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
    throw std::runtime_error("The system's random number generator failed.");
  return bytes;
}

}  // namespace

Salt RandomSalt() { return RandomBytes<Salt>(); }
FileNonce RandomNonce() { return RandomBytes<FileNonce>(); }

}  // namespace quillock::aead
