/*
 * Runs a key derivation its caller can give up on: it is started on another thread, waited for
 * while the stop question is asked, and its key taken only after a completed wait.
 */
#include "aead/derivation.h"

#include <string>
#include <system_error>

#include "base/detached_run.h"

namespace quillock::aead {
namespace {

// Argon2id on a thread of its own, with its own copies of the password,
// salt and cost.
DetachedRun<SecretKey> StartDerivation(std::string_view password, const Salt& salt, const KdfParams& params) {
  try {
    return DetachedRun<SecretKey>(
        password, [salt, params](std::string_view copy) { return DeriveMaster(copy, salt, params); });
  } catch (const std::system_error& e) {
    throw DerivationError(std::string("no thread could be started for the key derivation: ") + e.what());
  }
}

}  // namespace

// The largest unit that divides the size exactly wins, so nothing is rounded: 1572864 gives "1536
// MiB", not "1.5 GiB". Zero divides by every unit and is kept out, giving "0 KiB".
std::string MemoryText(std::uint32_t kib) {
  constexpr std::uint32_t kMiB = 1024, kGiB = 1024 * 1024;
  if (kib != 0 && kib % kGiB == 0) return std::to_string(kib / kGiB) + " GiB";
  if (kib != 0 && kib % kMiB == 0) return std::to_string(kib / kMiB) + " MiB";
  return std::to_string(kib) + " KiB";
}

std::string CostText(std::uint32_t memoryKiB, std::uint32_t passes) {
  return MemoryText(memoryKiB) + " and " + std::to_string(passes) + (passes == 1 ? " pass" : " passes");
}

std::optional<SecretKey> DeriveMasterUnlessStopped(std::string_view password, const Salt& salt,
                                                   const KdfParams& params, const StopQuestion& stop) {
  // Calling an empty std::function throws, so without a question the derivation runs on the
  // caller's own thread.
  if (!stop) return DeriveMaster(password, salt, params);
  // A stop already requested costs no thread.
  if (stop()) return std::nullopt;
  DetachedRun<SecretKey> derivation = StartDerivation(password, salt, params);
  if (!derivation.Wait(stop)) return std::nullopt;
  return derivation.Take();
}

}  // namespace quillock::aead
