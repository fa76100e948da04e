#include "desktop/jobs/shred_relay.h"

#include <algorithm>
#include <system_error>

#include "platform/qt/path_text.h"

namespace quillock {

namespace {

std::int64_t sizeOf(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : std::int64_t(size);
}

QString position(std::size_t position, std::size_t total) {
  return QStringLiteral("%1  of  %2").arg(position).arg(total);
}

}  // namespace

// The sizes only weigh the files for the share shown; the job itself
// reaches every file through its folder.
void ShredRelay::measure(const Selection& work) {
  m_work = &work;
  m_sizes.clear();
  m_amounts = {};
  for (const SelectionFile& file : work.files) {
    m_sizes.push_back(sizeOf(file.path));
    m_amounts.jobTotal += workOf(m_sizes.back());
  }
}

void ShredRelay::SetOverallPosition(int position) {
  const std::size_t passed = std::size_t(std::max(position, 0));
  if (passed > m_passed && m_announced < passed) endFile();
  m_passed = passed;
}

// The job names a file as it starts on it ("Shredding: name"): the window
// then shows its folder, its name and its place among the files.
void ShredRelay::SetCurrentText(const std::string& text) {
  if (text.rfind("Shredding: ", 0) != 0 || !m_work || m_passed >= m_work->files.size()) return;
  if (m_announced != m_passed) announceFile(m_passed);
}

void ShredRelay::announceFile(std::size_t index) {
  m_announced = index;
  const SelectionFile& file = m_work->files[index];
  const std::filesystem::path& folder = m_work->folders[file.folder].path;
  emit overallMoved(int(index + 1));
  emit folderChanged(QStringLiteral("Folder: ") + platform::NativePathText(folder / ""));
  emit fileChanged(QStringLiteral("File: ") + platform::PathText(file.name), position(index + 1, m_work->files.size()));
  m_fileSize = index < m_sizes.size() ? m_sizes[index] : 0;
  m_amounts.fileDone = 0;
  m_amounts.fileTotal = workOf(m_fileSize);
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

void ShredRelay::AppendLog(const std::string& text, int picture) {
  emit logLineAdded(QString::fromStdString(text), picture);
}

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
