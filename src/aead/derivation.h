#pragma once
// Argon2id as a job meets it: the most work a header may ask of a reader,
// and a derivation the job can stop waiting for.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "aead/sealed_format.h"

namespace quillock::aead {

// The most Argon2id work a reader agrees to do for one header.
struct KdfLimit {
  std::uint32_t memoryKiB = 0;
  std::uint32_t passes = 0;
  friend bool operator==(const KdfLimit&, const KdfLimit&) = default;
};

// Twice the sensitive strength's memory and passes: every container
// Quillock writes is read, while a header edited (no password needed) to ask
// for 4 GiB and 64 passes is refused before any work is done for it.
KdfLimit DefaultKdfLimit();
bool WithinLimit(const KdfParams& params, const KdfLimit& limit);

// The range a user may set the limit in, in the units a user sets it: the
// format's own bounds on what a header may ask.
inline constexpr std::uint32_t kMinLimitMemoryMiB = 8, kMaxLimitMemoryMiB = 4096;
inline constexpr std::uint32_t kMinLimitPasses = 1, kMaxLimitPasses = 64;
// The limit from a user's figures (a CLI option, a stored setting), or
// nullopt when either is outside the range.
std::optional<KdfLimit> KdfLimitFrom(std::uint32_t memoryMiB, std::uint32_t passes);

// A memory size as exact as it is: "2 GiB", "256 MiB", "65537 KiB".
std::string MemoryText(std::uint32_t kib);
// "1 GiB and 4 passes": the cost a header asks for, or a limit.
std::string CostText(std::uint32_t memoryKiB, std::uint32_t passes);

// Argon2id could not run for a reason of this machine, not of the file: its
// memory could not be had, or no thread could be started for it. Another
// file, or the same file elsewhere, may well succeed.
class DerivationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Asked while a derivation runs; true gives up waiting for it.
using StopQuestion = std::function<bool()>;

// DeriveMaster on a thread of its own that holds copies of the password and
// salt, while the caller waits and asks stop every few milliseconds. When
// stop says yes, returns nullopt at once: libsodium cannot interrupt
// Argon2id, so the derivation runs to its end unseen, then wipes its copy
// of the password and the key it made. Raises DerivationError (and what
// DeriveMaster raises) otherwise.
std::optional<SecretKey> DeriveMasterUnlessStopped(std::string_view password, const Salt& salt,
                                                   const KdfParams& params, const StopQuestion& stop);

}  // namespace quillock::aead
