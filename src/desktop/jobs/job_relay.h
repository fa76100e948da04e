#pragma once
// The job's side of the password dialog. An encryption or decryption runs
// on a thread of its own with this object as its JobProgress; every output
// crosses to the dialog's thread as a queued signal, in the order the job
// wrote it. Positions inside a file are sent a few times a second (and always
// when a file or the job ends); texts, log lines and messages as they come.

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "desktop/jobs/progress_meter.h"
#include "desktop/jobs/update_pacer.h"
#include "jobs/job.h"

namespace quillock {

// The person's answer to a taken output name; forAll answers the rest of
// the job's taken names too.
struct OverwriteAnswer {
  OverwriteChoice choice = OverwriteChoice::Skip;
  bool forAll = false;
};

class JobRelay : public QObject, public JobProgress {
  Q_OBJECT

 public:
  // ask runs on the dialog's thread while the job waits for its answer.
  using OverwriteAsker = std::function<OverwriteAnswer(const std::filesystem::path& taken)>;
  JobRelay(QObject* window, OverwriteAsker ask);

  // Dialog thread: Cancel, Esc or the close box during the job.
  void requestStop() { m_stopRequested = true; }

  // Job thread, before the job: the sizes the whole job's share is counted in.
  void measure(const std::vector<std::filesystem::path>& files);

  // What the job reports, on the job's thread.
  void Started() override;
  void Finished() override;
  void SetOverallRange(int maximum) override;
  void SetOverallPosition(int position) override;
  void SetFileRange(std::int64_t maximum) override;
  void SetFilePosition(std::int64_t position) override;
  void SetCurrentText(const std::string& text) override;
  void SetProcessedText(const std::string& text) override;
  bool CancelRequested() override { return m_stopRequested; }
  OverwriteChoice AskOverwrite(const std::filesystem::path& taken) override;
  void AppendLog(const std::string& text, int picture) override;
  void RefreshBrowser() override;
  void ShowMessage(const std::string& text) override;

 signals:
  void moved(quillock::ProgressAmounts amounts);
  void currentTextChanged(const QString& text);
  void processedTextChanged(const QString& text);
  void jobFinished();
  void logLineAdded(const QString& text, int picture);
  void browserRefreshAsked();
  void messageAsked(const QString& text);

 private:
  void send(bool always);
  ProgressAmounts amounts() const;

  QObject* m_window;
  OverwriteAsker m_ask;
  std::atomic<bool> m_stopRequested{false};

  // Job thread only.
  UpdatePacer m_pacer;
  std::vector<std::int64_t> m_sizes;
  std::vector<std::int64_t> m_sizesBefore{0};  // sum of the sizes of the paths before each
  int m_filesPassed = 0;
  std::int64_t m_fileRange = 0;
  std::int64_t m_filePosition = 0;
  std::int64_t m_currentShare = 0;  // bytes of the current path counted so far
  std::optional<OverwriteChoice> m_answerForAll;
};

}  // namespace quillock
