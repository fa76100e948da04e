#pragma once
// A job front end that acts once at an exact moment of the job: the first
// time the job's current text starts with a given prefix ("Encrypting: f1"
// as the job enters a file, "Shredding: x" during a wipe). The action runs
// on the job's own thread between two of its steps, so no timing is
// involved. It records the log and can stop the job at that moment.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "jobs/job.h"

namespace quillock::testing {

class TriggeredProgress final : public JobProgress {
 public:
  TriggeredProgress(std::string prefix, std::function<void()> action)
      : prefix_(std::move(prefix)), action_(std::move(action)) {}

  bool cancelAtTheMoment = false;  // CancelRequested turns true once the moment came
  bool reached = false;
  std::vector<std::string> log;
  std::vector<std::string> messages;

  void SetCurrentText(const std::string& text) override {
    if (reached || !text.starts_with(prefix_)) return;
    reached = true;
    if (action_) action_();
  }
  bool CancelRequested() override { return cancelAtTheMoment && reached; }
  void AppendLog(const std::string& text, int) override { log.push_back(text); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }

 private:
  std::string prefix_;
  std::function<void()> action_;
};

}  // namespace quillock::testing
