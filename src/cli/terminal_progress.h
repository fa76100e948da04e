#pragma once
// The CLI's side of the job outputs: log lines on standard error, and on a
// terminal one progress line that is redrawn in place.

#include <chrono>
#include <cstdint>
#include <string>

#include "jobs/job.h"

namespace quillock::cli {

class TerminalProgress final : public JobProgress {
 public:
  explicit TerminalProgress(bool show);

  void SetOverallRange(int maximum) override { overallMax_ = maximum; }
  void SetOverallPosition(int position) override;
  void SetFileRange(std::int64_t maximum) override;
  void SetFilePosition(std::int64_t position) override;
  void SetCurrentText(const std::string& text) override;
  void Finished() override;
  void AppendLog(const std::string& text, int picture) override;

  // Erases the progress line before other output.
  void Clear();

 private:
  void Draw(bool force);
  int OverallPercent() const;

  bool show_;
  int overallMax_ = 0, overall_ = 0;
  std::int64_t fileMax_ = 0, file_ = 0;
  // How much of the file in hand is done, 0 to 1. It only grows: the wipe
  // of a Shred source action restarts the file's range for its passes.
  double fileShare_ = 0;
  std::string current_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace quillock::cli
