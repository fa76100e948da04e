#pragma once
// Decides when a job thread sends its next position to the window: a few
// times a second is all a screen can show, and a send per chunk would flood
// the window's thread. Used on one thread only.

#include <chrono>

namespace quillock {

class UpdatePacer {
 public:
  static constexpr std::chrono::milliseconds kInterval{125};

  bool isDue() const { return !m_sent || Clock::now() - m_last >= kInterval; }
  void markSent() {
    m_last = Clock::now();
    m_sent = true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point m_last{};
  bool m_sent = false;
};

}  // namespace quillock
