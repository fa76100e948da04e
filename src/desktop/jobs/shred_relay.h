#pragma once
// The Shred command's loop runs on a thread of its own; this object is its
// side of the shred window. The wipe reports through it as its display, the
// loop names each folder and file, and every output crosses to the window as
// a queued signal in the order it was written. The bar of a pass moves a few
// times a second (and always at a pass's end); the rest is sent as it comes.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "desktop/jobs/progress_meter.h"
#include "desktop/jobs/update_pacer.h"
#include "shred/wipe.h"

namespace quillock {

class ShredRelay : public QObject, public WipeDisplay {
  Q_OBJECT

 public:
  // cancelRequested is the window's Cancel, asked after every chunk.
  explicit ShredRelay(std::function<bool()> cancelRequested) : m_cancelRequested(std::move(cancelRequested)) {}

  // The work of a file: its three passes, plus one so an empty file counts.
  static std::int64_t workOf(std::int64_t fileSize) { return 3 * fileSize + 1; }

  // All of the loop's outputs are called on its own thread.
  void setJobWork(std::int64_t work) { m_amounts.jobTotal = work; }
  void showOverall(int position) { emit overallMoved(position); }
  void showFolder(const QString& text) { emit folderChanged(text); }
  void showFile(const QString& title, const QString& position) { emit fileChanged(title, position); }
  void beginFile(std::int64_t size);
  void endFile();

  // What the wipe reports.
  bool CancelRequested() override { return m_cancelRequested(); }
  void PassStarted(int pass) override;
  void PassReset(int pass, std::uint64_t fileSize) override;
  void PassProgress(int pass, std::uint64_t kilobytesWritten, const std::string& fileName) override;
  void PassFinished() override;

 signals:
  void overallMoved(int position);
  void folderChanged(const QString& text);
  void fileChanged(const QString& title, const QString& position);
  void passBegun(int pass);
  void passBarReset(int pass, quint64 fileSize);
  void passBarMoved(int pass, quint64 kilobytesWritten);
  void passBarFilled();
  void moved(quillock::ProgressAmounts amounts);

 private:
  void send(bool always);
  void countFileBytes(std::int64_t done);

  std::function<bool()> m_cancelRequested;
  UpdatePacer m_pacer;
  ProgressAmounts m_amounts;
  std::int64_t m_fileSize = 0;
  std::int64_t m_doneBefore = 0;  // work of the files ended so far
  int m_pass = 1;
};

}  // namespace quillock
