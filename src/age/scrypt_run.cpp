#include "age/scrypt_run.h"

#include <atomic>
#include <string>
#include <system_error>

namespace quillock::age {
namespace {

std::atomic<std::uint64_t> runsBegun{0};
std::atomic<std::uint64_t> runsUnderway{0};

// "256 MiB", "4 GiB": the memory of a run, in the words of a log line.
std::string MemoryText(int workFactor) {
  const std::uint64_t kib = ScryptMemory(workFactor) >> 10;
  if (kib >= (1u << 20)) return std::to_string(kib >> 20) + " GiB";
  if (kib >= (1u << 10)) return std::to_string(kib >> 10) + " MiB";
  return std::to_string(kib) + " KiB";
}

// A run on a thread of its own, counted while it is under way.
DetachedRun<Key> StartRun(std::string_view passphrase, const std::vector<std::uint8_t>& labelledSalt,
                          int workFactor) {
  runsUnderway.fetch_add(1, std::memory_order_relaxed);
  try {
    // The thread counts itself out once it has let go of everything it held.
    return DetachedRun<Key>(
        passphrase,
        [labelledSalt, workFactor](std::string_view copy) { return DeriveWrapKey(copy, labelledSalt, workFactor); },
        [] { runsUnderway.fetch_sub(1, std::memory_order_release); });
  } catch (const std::system_error& e) {
    runsUnderway.fetch_sub(1, std::memory_order_relaxed);
    throw ScryptError(std::string("no thread could be started for scrypt: ") + e.what());
  }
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

ScryptRun::ScryptRun(std::string_view passphrase, const std::vector<std::uint8_t>& labelledSalt, int workFactor)
    : run_(StartRun(passphrase, labelledSalt, workFactor)) {}

bool ScryptRun::Wait(const StopQuestion& stop) { return run_.Wait(stop); }

Key ScryptRun::TakeKey() const { return run_.Take(); }

}  // namespace quillock::age
