#pragma once
// The scrypt recipient type of the age format (c2sp.org/age): a file key
// wrapped under a key derived from a passphrase.

#include <optional>
#include <string_view>
#include <vector>

#include "age/header.h"
#include "age/scrypt_run.h"
#include "age/secret.h"

namespace quillock::age {

// The work factor (log2 of scrypt's N) new stanzas are written with, as
// other age tools write them: about a second and 256 MiB.
inline constexpr int kWriteWorkFactor = 18;
// The most work a stanza may ask of this build when reading: 2^22, 4 GiB
// of memory. Tools that tune the factor to the machine stay below it; a
// stanza above it is refused before any work is done.
inline constexpr int kMaxWorkFactor = 22;

// A stanza that wraps fileKey under passphrase, with a fresh salt. Raises
// ScryptError when scrypt cannot get its memory.
Stanza WrapWithPassphrase(const FileKey& fileKey, std::string_view passphrase, int workFactor = kWriteWorkFactor);

// A fresh file key and the stanza that wraps it under a passphrase, its
// salt fresh too, with scrypt begun on a thread of its own at construction:
// the stanza of a file not yet written. Neither depends on the file's bytes,
// so a job makes several at once and hands them out as its files come.
class PassphraseWrapping {
 public:
  // Raises std::invalid_argument for a work factor outside 1..kMaxWorkFactor,
  // ScryptError when no thread can be started.
  PassphraseWrapping(std::string_view passphrase, int workFactor);

  const FileKey& fileKey() const { return fileKey_; }
  // The stanza once scrypt is done, asking stop every few milliseconds
  // meanwhile; nullopt at once when stop says yes first. Raises ScryptError
  // when scrypt could not get its memory.
  std::optional<Stanza> Wait(const StopQuestion& stop);

 private:
  FileKey fileKey_;
  std::vector<std::uint8_t> salt_;
  int workFactor_;
  ScryptRun run_;
};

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
// when the stanza's work factor is above maxWorkFactor, ScryptError when
// scrypt cannot get its memory.
std::optional<FileKey> UnwrapWithPassphrase(const Stanza& stanza, std::string_view passphrase,
                                            int maxWorkFactor = kMaxWorkFactor);

// UnwrapWithPassphrase in two steps, for a caller that must be able to stop
// waiting: the stanza's scrypt begun on a thread of its own (the work
// factor refused first, as above), then the file key the run's key opens.
ScryptRun BeginUnwrapping(const Stanza& stanza, std::string_view passphrase, int maxWorkFactor = kMaxWorkFactor);
std::optional<FileKey> OpenWithWrapKey(const Stanza& stanza, const Key& wrapKey);

}  // namespace quillock::age
