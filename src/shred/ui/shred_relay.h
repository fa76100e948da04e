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

#include "shred/ui/progress_meter.h"
#include "shred/ui/update_pacer.h"
#include "shred/wipe.h"

namespace quillock {

class ShredRelay : public QObject, public WipeDisplay {
  Q_OBJECT

 public:
  // cancelRequested is the window's Cancel, asked after every chunk.
  explicit ShredRelay(std::function<bool()> cancelRequested) : cancelRequested_(std::move(cancelRequested)) {}

  // The work of a file: its three passes, plus one so an empty file counts.
  static std::int64_t WorkOf(std::int64_t fileSize) { return 3 * fileSize + 1; }

  // All of the loop's outputs are called on its own thread.
  void SetJobWork(std::int64_t work) { amounts_.jobTotal = work; }
  void ShowOverall(int position) { emit OverallMoved(position); }
  void ShowFolder(const QString& text) { emit FolderChanged(text); }
  void ShowFile(const QString& title, const QString& position) { emit FileChanged(title, position); }
  void BeginFile(std::int64_t size);
  void EndFile();

  bool CancelRequested() override { return cancelRequested_(); }
  void PassStarted(int pass) override;
  void PassReset(int pass, std::uint64_t fileSize) override;
  void PassProgress(int pass, std::uint64_t kilobytesWritten, const std::string& fileName) override;
  void PassFinished() override;
  // The window's thread runs its own events; nothing to let through here.
  void ProcessEvents() override {}

 signals:
  void OverallMoved(int position);
  void FolderChanged(const QString& text);
  void FileChanged(const QString& title, const QString& position);
  void PassBegun(int pass);
  void PassBarReset(int pass, quint64 fileSize);
  void PassBarMoved(int pass, quint64 kilobytesWritten);
  void PassBarFilled();
  void Moved(quillock::ProgressAmounts amounts);

 private:
  void Send(bool always);
  void CountFileBytes(std::int64_t done);

  std::function<bool()> cancelRequested_;
  UpdatePacer pacer_;
  ProgressAmounts amounts_;
  std::int64_t fileSize_ = 0;
  std::int64_t doneBefore_ = 0;  // work of the files ended so far
  int pass_ = 1;
};

}  // namespace quillock
