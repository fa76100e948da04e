#pragma once
// The Shred command's job runs on a thread of its own; this object is its
// side of the shred window. The job reports through it as its progress and
// its wipe's display; it names each file as the job reaches it, and every
// output crosses to the window as a queued signal in the order it was
// written. The bar of a pass moves a few times a second (and always at a
// pass's end); the rest is sent as it comes.

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "desktop/jobs/progress_meter.h"
#include "desktop/jobs/update_pacer.h"
#include "jobs/job.h"
#include "shred/wipe.h"

namespace quillock {

class ShredRelay : public QObject, public JobProgress, private WipeDisplay {
  Q_OBJECT

 public:
  // cancelRequested is the window's Cancel, asked before each file and
  // after every chunk.
  explicit ShredRelay(std::function<bool()> cancelRequested) : m_cancelRequested(std::move(cancelRequested)) {}

  // The work of a file: its three passes, plus one so an empty file counts.
  static std::int64_t workOf(std::int64_t fileSize) { return 3 * fileSize + 1; }

  // Job thread, before the job: the files it works on, in its order, and
  // the sizes the whole command's share is counted in.
  void measure(const Selection& work);
  // After the job: the notice it ended with ("Check message log for
  // errors."), or nothing.
  const QString& notice() const { return m_notice; }

  // What the job reports, on the job's thread.
  void SetOverallRange(int maximum) override { emit overallRangeSet(maximum); }
  void SetOverallPosition(int position) override;
  void SetCurrentText(const std::string& text) override;
  bool CancelRequested() override { return m_cancelRequested(); }
  WipeDisplay* WipeDetail() override { return this; }
  void AppendLog(const std::string& text, int picture) override;
  void ShowMessage(const std::string& text) override { m_notice = QString::fromStdString(text); }

 signals:
  void overallRangeSet(int maximum);
  void overallMoved(int position);
  void folderChanged(const QString& text);
  void fileChanged(const QString& title, const QString& position);
  void passBegun(int pass);
  void passBarReset(int pass, quint64 fileSize);
  void passBarMoved(int pass, quint64 kilobytesWritten);
  void passBarFilled();
  void moved(quillock::ProgressAmounts amounts);
  void logLineAdded(const QString& text, int picture);

 private:
  // What the wipe reports.
  void PassStarted(int pass) override;
  void PassReset(int pass, std::uint64_t fileSize) override;
  void PassProgress(int pass, std::uint64_t kilobytesWritten, const std::string& fileName) override;
  void PassFinished() override;

  void announceFile(std::size_t index);
  void endFile();
  void send(bool always);
  void countFileBytes(std::int64_t done);

  std::function<bool()> m_cancelRequested;

  // Job thread only.
  const Selection* m_work = nullptr;
  std::vector<std::int64_t> m_sizes;
  std::size_t m_passed = 0;          // files the job is through with
  std::size_t m_announced = SIZE_MAX;  // the file the window shows
  UpdatePacer m_pacer;
  ProgressAmounts m_amounts;
  std::int64_t m_fileSize = 0;
  std::int64_t m_doneBefore = 0;  // work of the files ended so far
  int m_pass = 1;
  QString m_notice;
};

}  // namespace quillock
