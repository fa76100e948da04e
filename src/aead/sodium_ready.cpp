#include "aead/sodium_ready.h"

#include <sodium.h>

#include <stdexcept>

namespace quillock::aead {

void EnsureSodiumReady() {
  // A function-local static runs its initialiser once even when several
  // jobs start at the same moment.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("The cryptography library libsodium could not start.");
}

}  // namespace quillock::aead
