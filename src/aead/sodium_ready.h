#pragma once
// libsodium must be initialised once before its allocator or Argon2id is
// used; every entry point that needs it calls this first.

namespace quillock::aead {

// Initialises libsodium on the first call (safe from any thread); raises
// std::runtime_error when it cannot start.
void EnsureSodiumReady();

}  // namespace quillock::aead
