#pragma once
// Work a library cannot interrupt (a key derivation: Argon2id, scrypt) on a
// thread of its own, so that whoever waits for it can stop waiting at once.
// A run nobody waits for any more goes on to its end unseen.
//
// The thread and the waiting side share only the run's state: the work
// (with its own copies of what it needs), a copy of the one secret it takes
// (a password), and the outcome; whichever lets go last frees it. The
// secret's copy is wiped as soon as the work has run, and again when the
// state goes; the result waits, wiped by its own type, until it is taken.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "base/secure_wipe.h"

namespace quillock {

// Often enough that a stop feels immediate, rarely enough to cost nothing
// next to a run of most of a second or more.
inline constexpr std::chrono::milliseconds kDetachedRunStopPoll{20};

template <class Result>
class DetachedRun {
 public:
  using Work = std::function<Result(std::string_view secret)>;

  // Starts work(secret) on a thread of its own. ended, when given, runs on
  // that thread once it has let go of the run's state (a count of runs
  // under way). Raises std::system_error when no thread can be started.
  DetachedRun(std::string_view secret, Work work, std::function<void()> ended = {})
      : state_(std::make_shared<State>(secret, std::move(work))) {
    std::thread([state = state_, ended = std::move(ended)]() mutable {
      state->Run();
      state.reset();
      if (ended) ended();
    }).detach();
  }
  DetachedRun(DetachedRun&&) noexcept = default;
  DetachedRun& operator=(DetachedRun&&) noexcept = default;
  DetachedRun(const DetachedRun&) = delete;
  DetachedRun& operator=(const DetachedRun&) = delete;

  // Waits for the run to end, asking stop every few milliseconds with
  // nothing locked (the question may take its time: a window's event
  // queue), or simply waits without a stop. False at once when stop says
  // yes before the run has ended.
  bool Wait(const std::function<bool()>& stop) {
    std::unique_lock lock(state_->mutex);
    const auto finished = [this] { return state_->finished; };
    if (!stop) {
      state_->done.wait(lock, finished);
      return true;
    }
    while (!state_->done.wait_for(lock, kDetachedRunStopPoll, finished)) {
      lock.unlock();
      const bool stopped = stop();
      lock.lock();
      if (stopped && !state_->finished) return false;
    }
    return true;
  }

  // The result of a run that ended (Wait said true); rethrows what the
  // work raised.
  Result Take() const {
    const std::lock_guard lock(state_->mutex);
    if (state_->failure) std::rethrow_exception(state_->failure);
    return *state_->result;
  }

 private:
  struct State {
    State(std::string_view secret, Work work) : secret(secret), work(std::move(work)) {}
    ~State() { SecureFill(secret.data(), secret.size(), 0); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void Run() {
      std::optional<Result> made;
      std::exception_ptr failed;
      try {
        made.emplace(work(secret));
      } catch (...) {
        failed = std::current_exception();
      }
      // The copy is of no more use: it goes now, not when the last owner does.
      SecureFill(secret.data(), secret.size(), 0);
      const std::lock_guard lock(mutex);
      if (made) result.emplace(*made);
      failure = failed;
      finished = true;
      done.notify_one();
    }

    std::string secret;
    const Work work;

    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;         // guarded by mutex
    std::optional<Result> result;  // guarded by mutex
    std::exception_ptr failure;    // guarded by mutex
  };

  std::shared_ptr<State> state_;
};

}  // namespace quillock
