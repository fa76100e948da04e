#include "desktop/jobs/job_relay.h"

#include <QMetaObject>
#include <algorithm>
#include <system_error>

namespace quillock {

namespace fs = std::filesystem;

JobRelay::JobRelay(QObject* window, OverwriteAsker ask) : window_(window), ask_(std::move(ask)) {}

void JobRelay::Measure(const std::vector<fs::path>& files) {
  sizes_.clear();
  sizesBefore_.assign(1, 0);
  for (const fs::path& file : files) {
    std::error_code error;
    const std::uintmax_t size = fs::is_regular_file(file, error) ? fs::file_size(file, error) : 0;
    sizes_.push_back(error ? 0 : std::int64_t(size));
    sizesBefore_.push_back(sizesBefore_.back() + sizes_.back());
  }
}

// The job's share counts every path as its bytes plus one, so that a job of
// empty files still moves, and a skipped path as done.
ProgressAmounts JobRelay::Amounts() const {
  const int count = int(sizes_.size());
  const int passed = std::clamp(filesPassed_, 0, count);
  ProgressAmounts amounts;
  amounts.fileDone = std::min(filePosition_, fileRange_);
  amounts.fileTotal = fileRange_;
  amounts.jobTotal = sizesBefore_.back() + count;
  amounts.jobDone = sizesBefore_[std::size_t(passed)] + passed;
  if (passed < count) amounts.jobDone += std::min(currentShare_, sizes_[std::size_t(passed)]);
  return amounts;
}

void JobRelay::Send(bool always) {
  if (!always && !pacer_.Due()) return;
  pacer_.Sent();
  emit Moved(Amounts());
}

void JobRelay::Started() { Send(true); }

void JobRelay::Finished() {
  Send(true);
  emit JobFinished();
}

void JobRelay::SetOverallRange(int) {}

void JobRelay::SetOverallPosition(int position) {
  if (position != filesPassed_) currentShare_ = 0;
  filesPassed_ = position;
  Send(true);
}

void JobRelay::SetFileRange(std::int64_t maximum) {
  fileRange_ = maximum;
  filePosition_ = 0;
  Send(true);
}

// The share only grows: the wipe of a Shred source action restarts the file
// bar for its passes, which must not take back the bytes already done.
void JobRelay::SetFilePosition(std::int64_t position) {
  filePosition_ = position;
  currentShare_ = std::max(currentShare_, std::min(position, fileRange_));
  Send(position >= fileRange_);
}

void JobRelay::SetCurrentText(const std::string& text) { emit CurrentTextChanged(QString::fromStdString(text)); }

void JobRelay::SetProcessedText(const std::string& text) {
  emit ProcessedTextChanged(QString::fromStdString(text));
}

OverwriteChoice JobRelay::AskOverwrite(const fs::path& taken) {
  if (answerForAll_) return *answerForAll_;
  Send(true);
  OverwriteAnswer answer;
  QMetaObject::invokeMethod(
      window_, [this, &taken] { return ask_ ? ask_(taken) : OverwriteAnswer{}; },
      Qt::BlockingQueuedConnection, &answer);
  if (answer.forAll) answerForAll_ = answer.choice;
  return answer.choice;
}

void JobRelay::AppendLog(const std::string& text, int picture) {
  emit LogLineAdded(QString::fromStdString(text), picture);
}

void JobRelay::RefreshBrowser() { emit BrowserRefreshAsked(); }

void JobRelay::ShowMessage(const std::string& text) { emit MessageAsked(QString::fromStdString(text)); }

}  // namespace quillock
