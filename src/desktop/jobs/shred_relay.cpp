#include "desktop/jobs/shred_relay.h"

#include <algorithm>

namespace quillock {

void ShredRelay::Send(bool always) {
  if (!always && !pacer_.Due()) return;
  pacer_.Sent();
  emit Moved(amounts_);
}

// The share of the current file only grows, whatever order the wipe reports in.
void ShredRelay::CountFileBytes(std::int64_t done) {
  amounts_.fileDone = std::clamp<std::int64_t>(done, amounts_.fileDone, amounts_.fileTotal);
  amounts_.jobDone = std::min(doneBefore_ + amounts_.fileDone, amounts_.jobTotal);
}

void ShredRelay::BeginFile(std::int64_t size) {
  fileSize_ = size;
  amounts_.fileDone = 0;
  amounts_.fileTotal = WorkOf(size);
  CountFileBytes(0);
  Send(true);
}

// A file counts as done however its wipe ended: the share says how far the
// command has come, not how much was overwritten.
void ShredRelay::EndFile() {
  doneBefore_ += WorkOf(fileSize_);
  CountFileBytes(amounts_.fileTotal);
  Send(true);
}

void ShredRelay::PassStarted(int pass) {
  pass_ = pass;
  emit PassBegun(pass);
}

void ShredRelay::PassReset(int pass, std::uint64_t fileSize) { emit PassBarReset(pass, quint64(fileSize)); }

void ShredRelay::PassProgress(int pass, std::uint64_t kilobytesWritten, const std::string&) {
  const std::int64_t written = std::min<std::int64_t>(std::int64_t(kilobytesWritten) * 1024, fileSize_);
  CountFileBytes(std::int64_t(pass - 1) * fileSize_ + written);
  if (!pacer_.Due()) return;
  emit PassBarMoved(pass, quint64(kilobytesWritten));
  Send(true);
}

void ShredRelay::PassFinished() {
  CountFileBytes(std::int64_t(pass_) * fileSize_);
  emit PassBarFilled();
  Send(true);
}

}  // namespace quillock
