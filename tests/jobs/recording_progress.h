/*
 * Takes the place of a front end so that a test can run a job and then assert on what the job
 * reported. Ranges, positions and the two texts keep their latest value, while log lines,
 * messages, current texts and overwrite questions pile up in call order. Two fields work the other
 * way: overwriteAnswer and cancelAfterPolls are set by the test and steer the job.
 */
#pragma once
// A job front end that keeps everything the job reports, for assertions.

#include <string>
#include <utility>
#include <vector>

#include "jobs/job.h"

namespace quillock::testing {

class RecordingProgress final : public JobProgress {
 public:
  bool started = false, finished = false;
  // Starts at -1 so that a reported 0 can be told from no report.
  int overallMax = -1, overall = -1;
  std::int64_t fileMax = -1, file = -1;
  std::string current, processed;
  std::vector<std::string> currentTexts;
  std::vector<std::pair<std::string, int>> log;
  std::vector<std::string> messages;
  int refreshes = 0;
  OverwriteChoice overwriteAnswer = OverwriteChoice::Skip;
  std::vector<std::filesystem::path> askedToOverwrite;
  int cancelAfterPolls = -1;  // CancelRequested turns true on that poll (0: the first)
  int polls = 0;

  void Started() override { started = true; }
  void Finished() override { finished = true; }
  void SetOverallRange(int maximum) override { overallMax = maximum; }
  void SetOverallPosition(int position) override { overall = position; }
  void SetFileRange(std::int64_t maximum) override { fileMax = maximum; }
  void SetFilePosition(std::int64_t position) override { file = position; }
  void SetCurrentText(const std::string& text) override {
    current = text;
    currentTexts.push_back(text);
  }
  void SetProcessedText(const std::string& text) override { processed = text; }
  void AppendLog(const std::string& text, int picture) override { log.emplace_back(text, picture); }
  void RefreshBrowser() override { ++refreshes; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  OverwriteChoice AskOverwrite(const std::filesystem::path& taken) override {
    askedToOverwrite.push_back(taken);
    return overwriteAnswer;
  }
  // With the default -1 the first half is false and polls stays 0. With 2, the polls compare 0, 1
  // and 2: two answers of false, then true from the third on.
  bool CancelRequested() override { return cancelAfterPolls >= 0 && polls++ >= cancelAfterPolls; }
};

}  // namespace quillock::testing
