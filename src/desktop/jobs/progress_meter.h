#pragma once
// The progress text under a job window's bars: how far the current file and
// the whole job are by bytes, the speed, and the time left, for example
// "45% of file, 30% of all, 85.3 MB/s, 12 s left".

#include <QElapsedTimer>
#include <QMetaType>
#include <QString>
#include <cstdint>

namespace quillock {

struct ProgressAmounts {
  std::int64_t fileDone = 0;
  std::int64_t fileTotal = 0;
  std::int64_t jobDone = 0;
  std::int64_t jobTotal = 0;
};

class ProgressMeter {
 public:
  // The job begins: the clock for speed and time left starts.
  void start();
  // While the job runs.
  QString text(const ProgressAmounts& amounts) const;
  // How a job ended, for the text that stays once it has.
  enum class End {
    Complete,    // every file done
    Incomplete,  // the job went through its files, but some were not done
    Stopped,     // Cancel stopped it
  };
  QString endText(const ProgressAmounts& amounts, End end) const;

  static int percent(std::int64_t done, std::int64_t total);
  static QString duration(double seconds);

 private:
  QString shares(const ProgressAmounts& amounts) const;
  double elapsedSeconds() const;

  QElapsedTimer m_clock;
};

}  // namespace quillock

// Sent from a job thread to its window through queued signals.
Q_DECLARE_METATYPE(quillock::ProgressAmounts)
