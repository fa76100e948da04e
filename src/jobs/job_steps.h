#pragma once
// What every job shares: the exceptions that end one file, or the whole job,
// early; the way the log shows a path and the system's reasons; the wipe's
// display on the job's outputs; and the job's start and the end of its log.

#include <cstddef>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "jobs/job.h"
#include "shred/wipe.h"

namespace quillock {

// The file is left as it was and named in the log with the reason (what());
// the job goes on with the next file.
class FileNotDone : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The front end asked to stop. When the file in hand was left partly done
// (a source partly overwritten), Problem() is its log line; otherwise it is
// left as it was.
class JobCancelled : public std::exception {
 public:
  JobCancelled() = default;
  explicit JobCancelled(std::string problem) : problem_(std::move(problem)) {}
  const char* what() const noexcept override { return "The job was cancelled."; }
  const std::string& Problem() const { return problem_; }

 private:
  std::string problem_;
};

// The system's words for an error, as the log shows them.
std::string ReasonOf(const std::error_code& error);

// A path or a name as the log and the terminal show it: UTF-8, with control
// characters escaped.
std::string Shown(const std::filesystem::path& path);

// The wipe reports on the job's file bar, three steps, one per pass, and
// stops when the job is asked to.
class JobWipeDisplay final : public WipeDisplay {
 public:
  explicit JobWipeDisplay(JobProgress& progress) : progress_(progress), detail_(progress.WipeDetail()) {}
  void PassStarted(int pass) override;
  void PassReset(int pass, std::uint64_t fileSize) override;
  void PassProgress(int pass, std::uint64_t kilobytesWritten, const std::string& fileName) override;
  void PassFinished() override;
  bool CancelRequested() override { return progress_.CancelRequested(); }

 private:
  JobProgress& progress_;
  WipeDisplay* detail_;
};

// The start of every job: its outputs reset, its report emptied and given
// what the selection could not take and the staging files it met.
void StartJob(JobProgress& progress, const Selection& selection, JobReport& report);
// A file is through: the overall bar, "Processed k of m files", "Last File: ".
void ShowFileDone(JobProgress& progress, std::size_t index, std::size_t count, const std::filesystem::path& name);
// The log lines every job ends with: each problem, each warning, each stale
// staging file, and how far a cancelled job came.
void LogFileLines(const JobReport& report, std::size_t count, JobProgress& progress);

}  // namespace quillock
