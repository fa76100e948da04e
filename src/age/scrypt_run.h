#pragma once
// scrypt as the jobs meet it: a run that may be left to finish unseen, so
// that a job can prepare the next files' stanzas on spare cores and stop
// waiting for one at once, and the count of runs a test proves a job's
// cost with.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "age/primitives.h"
#include "base/detached_run.h"

namespace quillock::age {

// scrypt could not run for a reason of this machine, not of the file: its
// memory could not be had, or no thread could be started for it. Another
// file, or the same file when fewer runs share the machine, may well
// succeed.
class ScryptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Asked while a run is waited for; true gives up waiting for it.
using StopQuestion = std::function<bool()>;

// The memory one run takes at workFactor (128 * r * N bytes, r = 8):
// 256 MiB at work factor 18.
std::uint64_t ScryptMemory(int workFactor);

// The wrap key scrypt derives from passphrase and a labelled salt, on the
// caller's thread. Raises ScryptError when its memory cannot be had. Every
// call counts (ScryptCount).
Key DeriveWrapKey(std::string_view passphrase, const std::vector<std::uint8_t>& labelledSalt, int workFactor);

// scrypt runs begun in this process so far, on the caller's thread or a
// thread of their own: lets a test prove what a job paid for.
std::uint64_t ScryptCount();
// Runs on threads of their own that have not ended yet, those nobody waits
// for any more included: lets a test see that a stop did not wait for a
// run, and wait for the abandoned ones to end before it looks for harm.
std::uint64_t ScryptRunsUnderway();

// One run of DeriveWrapKey on a thread of its own (base/detached_run.h),
// begun at construction, with its own copies of the passphrase and salt.
// libsodium cannot interrupt scrypt, so a run nobody waits for any more
// (this object gone) goes on to its end unseen and then lets go of
// everything it held, the passphrase's copy and the key wiped.
class ScryptRun {
 public:
  // Raises ScryptError when no thread can be started.
  ScryptRun(std::string_view passphrase, const std::vector<std::uint8_t>& labelledSalt, int workFactor);

  // Waits for the run to end, asking stop every few milliseconds (with no
  // stop, simply waits). False at once when stop says yes first.
  bool Wait(const StopQuestion& stop);
  // The key of a run that ended (Wait said true). Raises ScryptError when
  // the run could not get its memory.
  Key TakeKey() const;

 private:
  DetachedRun<Key> run_;
};

}  // namespace quillock::age
