#include "aead/derivation.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/secure_wipe.h"

namespace quillock::aead {
namespace {

// Often enough that a stop feels immediate, rarely enough to cost nothing
// next to a derivation of a second or more.
constexpr std::chrono::milliseconds kStopPoll{20};

// One derivation's inputs and outcome, shared by the thread that runs it and
// the caller waiting for it: whichever lets go last frees it, and the copy
// of the password and the key are wiped then.
struct Derivation {
  Derivation(std::string_view password, const Salt& salt, const KdfParams& params)
      : password(password), salt(salt), params(params) {}
  ~Derivation() { SecureFill(password.data(), password.size(), 0); }
  Derivation(const Derivation&) = delete;
  Derivation& operator=(const Derivation&) = delete;

  void Run() {
    std::optional<SecretKey> made;
    std::exception_ptr failed;
    try {
      made.emplace(DeriveMaster(password, salt, params));
    } catch (...) {
      failed = std::current_exception();
    }
    const std::lock_guard lock(mutex);
    if (made) master.emplace(*made);
    failure = failed;
    finished = true;
    done.notify_one();
  }

  std::string password;
  const Salt salt;
  const KdfParams params;

  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;              // guarded by mutex
  std::optional<SecretKey> master;    // guarded by mutex
  std::exception_ptr failure;         // guarded by mutex
};

// Starts the derivation's thread, which keeps the shared state alive for as
// long as it runs.
void Start(const std::shared_ptr<Derivation>& derivation) {
  try {
    std::thread([derivation] { derivation->Run(); }).detach();
  } catch (const std::system_error& e) {
    throw DerivationError(std::string("no thread could be started for the key derivation: ") + e.what());
  }
}

}  // namespace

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
  if (!stop) return DeriveMaster(password, salt, params);
  if (stop()) return std::nullopt;
  const auto derivation = std::make_shared<Derivation>(password, salt, params);
  Start(derivation);
  std::unique_lock lock(derivation->mutex);
  while (!derivation->done.wait_for(lock, kStopPoll, [&] { return derivation->finished; })) {
    // The question may take its time (a window's event queue): it is asked
    // with the lock released, so the derivation can finish meanwhile.
    lock.unlock();
    const bool stopped = stop();
    lock.lock();
    if (stopped && !derivation->finished) return std::nullopt;
  }
  if (derivation->failure) std::rethrow_exception(derivation->failure);
  return *derivation->master;
}

}  // namespace quillock::aead
