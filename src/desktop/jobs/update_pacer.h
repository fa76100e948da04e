#pragma once
// Decides when a job thread sends its next position to the window: a few
// times a second is all a screen can show, and a send per chunk would flood
// the window's thread. Used on one thread only.

#include <chrono>

namespace quillock {

class UpdatePacer {
 public:
  static constexpr std::chrono::milliseconds kInterval{125};

  bool Due() const { return !sent_ || Clock::now() - last_ >= kInterval; }
  void Sent() {
    last_ = Clock::now();
    sent_ = true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point last_{};
  bool sent_ = false;
};

}  // namespace quillock
