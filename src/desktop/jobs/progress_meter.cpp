#include "desktop/jobs/progress_meter.h"

#include <algorithm>
#include <cmath>

namespace quillock {

namespace {

// Below this the first chunks' speed says little about the rest.
constexpr double kFirstEstimateSeconds = 0.25;

}  // namespace

void ProgressMeter::start() { m_clock.start(); }

double ProgressMeter::elapsedSeconds() const { return m_clock.isValid() ? double(m_clock.nsecsElapsed()) * 1e-9 : 0.0; }

int ProgressMeter::percent(std::int64_t done, std::int64_t total) {
  if (total <= 0) return 0;
  return int(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
}

QString ProgressMeter::duration(double seconds) {
  const std::int64_t whole = std::int64_t(std::ceil(std::max(seconds, 0.0)));
  if (whole < 60) return QStringLiteral("%1 s").arg(whole);
  if (whole < 3600) return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1 h %2 min").arg(whole / 3600).arg(whole / 60 % 60, 2, 10, QLatin1Char('0'));
}

QString ProgressMeter::shares(const ProgressAmounts& amounts) const {
  return QStringLiteral("%1% of file, %2% of all")
      .arg(percent(amounts.fileDone, amounts.fileTotal))
      .arg(percent(amounts.jobDone, amounts.jobTotal));
}

// The speed is the average since the start: steadier than the last chunk's,
// so the time left shrinks instead of jumping with each burst of the disk.
QString ProgressMeter::text(const ProgressAmounts& amounts) const {
  const double seconds = elapsedSeconds();
  QString shown = shares(amounts);
  if (seconds < kFirstEstimateSeconds || amounts.jobDone <= 0) return shown;
  const double bytesPerSecond = double(amounts.jobDone) / seconds;
  shown += QStringLiteral(", %1 MB/s").arg(bytesPerSecond / 1e6, 0, 'f', 1);
  const double left = double(std::max<std::int64_t>(amounts.jobTotal - amounts.jobDone, 0)) / bytesPerSecond;
  return shown + QStringLiteral(", %1 left").arg(duration(left));
}

// A speed and the shares are said only of work that was really done: a job
// of files that were all skipped (a wrong password) moved no data, and a
// stopped job's shares are where it stopped.
QString ProgressMeter::endText(const ProgressAmounts& amounts, End end) const {
  const double seconds = elapsedSeconds();
  switch (end) {
    case End::Stopped: return shares(amounts) + QStringLiteral(", stopped after %1").arg(duration(seconds));
    case End::Incomplete: return QStringLiteral("Ended after %1").arg(duration(seconds));
    case End::Complete: break;
  }
  QString shown = shares(amounts);
  if (seconds > 0 && amounts.jobDone > 0)
    shown += QStringLiteral(", %1 MB/s").arg(double(amounts.jobDone) / seconds / 1e6, 0, 'f', 1);
  return shown + QStringLiteral(", done in %1").arg(duration(seconds));
}

}  // namespace quillock
