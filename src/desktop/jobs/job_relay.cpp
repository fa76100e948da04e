/*
 * Turns the job's calls into signals and keeps the counters that progress is worked out from. The
 * sizes are measured first; later position calls update the counters, and send emits a snapshot of
 * them, either at once or when the pacer allows. The overwrite question is the one call that
 * brings an answer back from the window's thread.
 */
#include "desktop/jobs/job_relay.h"

#include <QMetaObject>
#include <algorithm>
#include <system_error>

namespace quillock {

namespace fs = std::filesystem;

JobRelay::JobRelay(QObject* window, OverwriteAsker ask) : m_window(window), m_ask(std::move(ask)) {}

void JobRelay::measure(const std::vector<fs::path>& files) {
  m_sizes.clear();
  // Holds one entry more than the sizes, so its last is the total: sizes 10, 0 and 5 give 0, 10,
  // 10, 15.
  m_sizesBefore.assign(1, 0);
  for (const fs::path& file : files) {
    std::error_code error;
    const std::uintmax_t size = fs::is_regular_file(file, error) ? fs::file_size(file, error) : 0;
    m_sizes.push_back(error ? 0 : std::int64_t(size));
    m_sizesBefore.push_back(m_sizesBefore.back() + m_sizes.back());
  }
}

// The job's share counts every path as its bytes plus one, so that a job of
// empty files still moves, and a skipped path as done.
ProgressAmounts JobRelay::amounts() const {
  const int count = int(m_sizes.size());
  const int passed = std::clamp(m_filesPassed, 0, count);
  ProgressAmounts amounts;
  amounts.fileDone = std::min(m_filePosition, m_fileRange);
  amounts.fileTotal = m_fileRange;
  amounts.jobTotal = m_sizesBefore.back() + count;
  // With sizes 10, 0 and 5 the total is 15 + 3 = 18; two paths passed give 10 + 2 = 12, and 3
  // bytes of the third make 15.
  amounts.jobDone = m_sizesBefore[std::size_t(passed)] + passed;
  // The cap keeps a file that grew since it was measured from counting for more than its share.
  if (passed < count) amounts.jobDone += std::min(m_currentShare, m_sizes[std::size_t(passed)]);
  return amounts;
}

void JobRelay::send(bool always) {
  if (!always && !m_pacer.isDue()) return;
  m_pacer.markSent();
  emit moved(amounts());
}

void JobRelay::Started() { send(true); }

void JobRelay::Finished() {
  send(true);
  emit jobFinished();
}

void JobRelay::SetOverallRange(int) {}

void JobRelay::SetOverallPosition(int position) {
  if (position != m_filesPassed) m_currentShare = 0;
  m_filesPassed = position;
  send(true);
}

void JobRelay::SetFileRange(std::int64_t maximum) {
  m_fileRange = maximum;
  m_filePosition = 0;
  send(true);
}

// The share only grows: the wipe of a Shred source action restarts the file
// bar for its passes, which must not take back the bytes already done.
void JobRelay::SetFilePosition(std::int64_t position) {
  m_filePosition = position;
  m_currentShare = std::max(m_currentShare, std::min(position, m_fileRange));
  // Reaching the end is sent regardless of the pacer, or the file bar could stop short.
  send(position >= m_fileRange);
}

void JobRelay::SetCurrentText(const std::string& text) { emit currentTextChanged(QString::fromStdString(text)); }

void JobRelay::SetProcessedText(const std::string& text) { emit processedTextChanged(QString::fromStdString(text)); }

OverwriteChoice JobRelay::AskOverwrite(const fs::path& taken) {
  if (m_answerForAll) return *m_answerForAll;
  send(true);
  OverwriteAnswer answer;
  // The job's thread sleeps until the window's thread has run the lambda, which is why taken can
  // be captured by reference. Called on the window's own thread, this would deadlock.
  QMetaObject::invokeMethod(
      m_window, [this, &taken] { return m_ask ? m_ask(taken) : OverwriteAnswer{}; }, Qt::BlockingQueuedConnection,
      &answer);
  if (answer.forAll) m_answerForAll = answer.choice;
  return answer.choice;
}

void JobRelay::AppendLog(const std::string& text, int picture) {
  emit logLineAdded(QString::fromStdString(text), picture);
}

void JobRelay::RefreshBrowser() { emit browserRefreshAsked(); }

void JobRelay::ShowMessage(const std::string& text) { emit messageAsked(QString::fromStdString(text)); }

}  // namespace quillock
