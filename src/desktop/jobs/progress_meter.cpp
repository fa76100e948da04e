#include "desktop/jobs/progress_meter.h"

#include <algorithm>
#include <cmath>

namespace quillock {

namespace {

// Below this the first chunks' speed says little about the rest.
constexpr double kFirstEstimateSeconds = 0.25;

}  // namespace

void ProgressMeter::Start() { clock_.start(); }

double ProgressMeter::Seconds() const { return clock_.isValid() ? double(clock_.nsecsElapsed()) * 1e-9 : 0.0; }

int ProgressMeter::Percent(std::int64_t done, std::int64_t total) {
  if (total <= 0) return 0;
  return int(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
}

QString ProgressMeter::Duration(double seconds) {
  const std::int64_t whole = std::int64_t(std::ceil(std::max(seconds, 0.0)));
  if (whole < 60) return QStringLiteral("%1 s").arg(whole);
  if (whole < 3600) return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1 h %2 min").arg(whole / 3600).arg(whole / 60 % 60, 2, 10, QLatin1Char('0'));
}

QString ProgressMeter::Shares(const ProgressAmounts& amounts) const {
  return QStringLiteral("%1% of file, %2% of all")
      .arg(Percent(amounts.fileDone, amounts.fileTotal))
      .arg(Percent(amounts.jobDone, amounts.jobTotal));
}

// The speed is the average since the start: steadier than the last chunk's,
// so the time left shrinks instead of jumping with each burst of the disk.
QString ProgressMeter::Text(const ProgressAmounts& amounts) const {
  const double seconds = Seconds();
  QString text = Shares(amounts);
  if (seconds < kFirstEstimateSeconds || amounts.jobDone <= 0) return text;
  const double bytesPerSecond = double(amounts.jobDone) / seconds;
  text += QStringLiteral(", %1 MB/s").arg(bytesPerSecond / 1e6, 0, 'f', 1);
  const double left = double(std::max<std::int64_t>(amounts.jobTotal - amounts.jobDone, 0)) / bytesPerSecond;
  return text + QStringLiteral(", %1 left").arg(Duration(left));
}

QString ProgressMeter::EndText(const ProgressAmounts& amounts, bool stopped) const {
  const double seconds = Seconds();
  QString text = Shares(amounts);
  if (seconds > 0 && amounts.jobDone > 0)
    text += QStringLiteral(", %1 MB/s").arg(double(amounts.jobDone) / seconds / 1e6, 0, 'f', 1);
  return text + (stopped ? QStringLiteral(", stopped after %1") : QStringLiteral(", done in %1"))
                    .arg(Duration(seconds));
}

}  // namespace quillock
