#include "desktop/jobs/shred_relay.h"

#include <algorithm>

namespace quillock {

void ShredRelay::send(bool always) {
  if (!always && !m_pacer.isDue()) return;
  m_pacer.markSent();
  emit moved(m_amounts);
}

// The share of the current file only grows, whatever order the wipe reports in.
void ShredRelay::countFileBytes(std::int64_t done) {
  m_amounts.fileDone = std::clamp<std::int64_t>(done, m_amounts.fileDone, m_amounts.fileTotal);
  m_amounts.jobDone = std::min(m_doneBefore + m_amounts.fileDone, m_amounts.jobTotal);
}

void ShredRelay::beginFile(std::int64_t size) {
  m_fileSize = size;
  m_amounts.fileDone = 0;
  m_amounts.fileTotal = workOf(size);
  countFileBytes(0);
  send(true);
}

// A file counts as done however its wipe ended: the share says how far the
// command has come, not how much was overwritten.
void ShredRelay::endFile() {
  m_doneBefore += workOf(m_fileSize);
  countFileBytes(m_amounts.fileTotal);
  send(true);
}

void ShredRelay::PassStarted(int pass) {
  m_pass = pass;
  emit passBegun(pass);
}

void ShredRelay::PassReset(int pass, std::uint64_t fileSize) { emit passBarReset(pass, quint64(fileSize)); }

void ShredRelay::PassProgress(int pass, std::uint64_t kilobytesWritten, const std::string&) {
  const std::int64_t written = std::min<std::int64_t>(std::int64_t(kilobytesWritten) * 1024, m_fileSize);
  countFileBytes(std::int64_t(pass - 1) * m_fileSize + written);
  if (!m_pacer.isDue()) return;
  emit passBarMoved(pass, quint64(kilobytesWritten));
  send(true);
}

void ShredRelay::PassFinished() {
  countFileBytes(std::int64_t(m_pass) * m_fileSize);
  emit passBarFilled();
  send(true);
}

}  // namespace quillock
