#pragma once
// The scrypt recipient type of the age format (c2sp.org/age): a file key
// wrapped under a key derived from a passphrase.

#include <optional>
#include <string_view>

#include "age/header.h"
#include "age/secret.h"

namespace quillock::age {

// The work factor (log2 of scrypt's N) new stanzas are written with, as
// other age tools write them: about a second and 256 MiB.
inline constexpr int kWriteWorkFactor = 18;
// The most work a stanza may ask of this build when reading: 2^22, 4 GiB
// of memory. Tools that tune the factor to the machine stay below it; a
// stanza above it is refused before any work is done.
inline constexpr int kMaxWorkFactor = 22;

// A stanza that wraps fileKey under passphrase, with a fresh salt.
Stanza WrapWithPassphrase(const FileKey& fileKey, std::string_view passphrase, int workFactor = kWriteWorkFactor);

// Raises age::Error unless an scrypt stanza has the shape the format asks
// for: three arguments, the second the canonical base64 of a 16-byte salt,
// the third a decimal work factor without leading zeros, and a body of
// exactly 32 bytes.
void CheckScryptStanza(const Stanza& stanza);

// The stanza's work factor (its shape checked); a number too large to hold
// counts as the largest int.
int WorkFactorOf(const Stanza& stanza);

// The file key under passphrase, or nullopt when the passphrase does not
// open it. Raises age::Error (Problem::WorkFactorTooHigh) before any work
// when the stanza's work factor is above maxWorkFactor.
std::optional<FileKey> UnwrapWithPassphrase(const Stanza& stanza, std::string_view passphrase,
                                            int maxWorkFactor = kMaxWorkFactor);

}  // namespace quillock::age
