#include "age/scrypt_run.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "base/secure_wipe.h"

namespace quillock::age {
namespace {

// Often enough that a stop feels immediate, rarely enough to cost nothing
// next to a run of most of a second.
constexpr std::chrono::milliseconds kStopPoll{20};

std::atomic<std::uint64_t> runsBegun{0};
std::atomic<std::uint64_t> runsUnderway{0};

// "256 MiB", "4 GiB": the memory of a run, in the words of a log line.
std::string MemoryText(int workFactor) {
  const std::uint64_t kib = ScryptMemory(workFactor) >> 10;
  if (kib >= (1u << 20)) return std::to_string(kib >> 20) + " GiB";
  if (kib >= (1u << 10)) return std::to_string(kib >> 10) + " MiB";
  return std::to_string(kib) + " KiB";
}

}  // namespace

std::uint64_t ScryptMemory(int workFactor) { return std::uint64_t(1024) << workFactor; }

Key DeriveWrapKey(std::string_view passphrase, const std::vector<std::uint8_t>& labelledSalt, int workFactor) {
  EnsureSodiumReady();
  runsBegun.fetch_add(1, std::memory_order_relaxed);
  try {
    return Scrypt(passphrase, labelledSalt, workFactor);
  } catch (const std::runtime_error&) {
    // With libsodium ready and the work factor within the format's range,
    // what fails is the allocation of scrypt's memory.
    throw ScryptError("scrypt could not get the " + MemoryText(workFactor) + " of memory it needs");
  }
}

std::uint64_t ScryptCount() { return runsBegun.load(std::memory_order_relaxed); }
std::uint64_t ScryptRunsUnderway() { return runsUnderway.load(std::memory_order_acquire); }

// A run's inputs and outcome, shared by its thread and the ScryptRun
// waiting for it.
struct ScryptRun::Shared {
  Shared(std::string_view passphrase, const std::vector<std::uint8_t>& salt, int workFactor)
      : passphrase(passphrase), salt(salt), workFactor(workFactor) {}
  ~Shared() { SecureFill(passphrase.data(), passphrase.size(), 0); }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  void Run() {
    std::optional<Key> made;
    std::exception_ptr failed;
    try {
      made.emplace(DeriveWrapKey(passphrase, salt, workFactor));
    } catch (...) {
      failed = std::current_exception();
    }
    // The copy is of no more use: it goes now, not when the last owner does.
    SecureFill(passphrase.data(), passphrase.size(), 0);
    const std::lock_guard lock(mutex);
    if (made) key.emplace(*made);
    failure = failed;
    finished = true;
    done.notify_one();
  }

  std::string passphrase;
  const std::vector<std::uint8_t> salt;
  const int workFactor;

  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;        // guarded by mutex
  std::optional<Key> key;       // guarded by mutex
  std::exception_ptr failure;   // guarded by mutex
};

ScryptRun::ScryptRun(std::string_view passphrase, const std::vector<std::uint8_t>& labelledSalt, int workFactor)
    : shared_(std::make_shared<Shared>(passphrase, labelledSalt, workFactor)) {
  runsUnderway.fetch_add(1, std::memory_order_relaxed);
  try {
    // The thread keeps the shared part alive for as long as it runs, lets
    // go of it before it counts itself out, and touches nothing else.
    std::thread([shared = shared_]() mutable {
      shared->Run();
      shared.reset();
      runsUnderway.fetch_sub(1, std::memory_order_release);
    }).detach();
  } catch (const std::system_error& e) {
    runsUnderway.fetch_sub(1, std::memory_order_relaxed);
    throw ScryptError(std::string("no thread could be started for scrypt: ") + e.what());
  }
}

ScryptRun::~ScryptRun() = default;
ScryptRun::ScryptRun(ScryptRun&&) noexcept = default;
ScryptRun& ScryptRun::operator=(ScryptRun&&) noexcept = default;

bool ScryptRun::Wait(const StopQuestion& stop) {
  std::unique_lock lock(shared_->mutex);
  const auto finished = [this] { return shared_->finished; };
  if (!stop) {
    shared_->done.wait(lock, finished);
    return true;
  }
  while (!shared_->done.wait_for(lock, kStopPoll, finished)) {
    // The question may take its time (a window's event queue): it is asked
    // with the lock released, so the run can finish meanwhile.
    lock.unlock();
    const bool stopped = stop();
    lock.lock();
    if (stopped && !shared_->finished) return false;
  }
  return true;
}

Key ScryptRun::TakeKey() const {
  const std::lock_guard lock(shared_->mutex);
  if (shared_->failure) std::rethrow_exception(shared_->failure);
  return *shared_->key;
}

}  // namespace quillock::age
