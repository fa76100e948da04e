/*
 * Turns error codes and paths into log text, relays a wipe's passes to the job's file bar, and
 * fills the report at a job's start and prints it at the end. RunJob calls StartJob before its
 * loop, ShowFileDone as files go through, and EndJob calls LogFileLines last.
 */
#include "jobs/job_steps.h"

#include "base/printable_text.h"
#include "platform/text_path.h"

namespace quillock {

std::string ReasonOf(const std::error_code& error) {
  // A failure can arrive with no code set, and the message of a zero code would describe success.
  return error ? error.message() : std::string("Input/output error");
}

std::string Shown(const std::filesystem::path& path) { return Printable(platform::Utf8Of(path)); }

void JobWipeDisplay::PassStarted(int pass) {
  if (detail_) detail_->PassStarted(pass);
}

void JobWipeDisplay::PassReset(int pass, std::uint64_t fileSize) {
  // Replaces the byte range the file's encryption or decryption left on the bar.
  progress_.SetFileRange(3);
  progress_.SetFilePosition(0);
  if (detail_) detail_->PassReset(pass, fileSize);
}

void JobWipeDisplay::PassProgress(int pass, std::uint64_t kilobytesWritten, const std::string& fileName) {
  // The bar moves by pass, not by kilobytes: during pass 2 it stands at 2 of 3.
  progress_.SetFilePosition(pass);
  progress_.SetCurrentText("Shredding: " + Printable(fileName) + " (pass " + std::to_string(pass) + ")");
  if (detail_) detail_->PassProgress(pass, kilobytesWritten, fileName);
}

void JobWipeDisplay::PassFinished() {
  progress_.SetFilePosition(3);
  if (detail_) detail_->PassFinished();
}

void StartJob(JobProgress& progress, const Selection& selection, JobReport& report) {
  progress.Started();
  progress.SetOverallRange(int(selection.files.size()));
  progress.SetOverallPosition(0);
  progress.SetFilePosition(0);
  // Must precede the lines below, since it empties the lists they fill.
  report.Clear();
  report.Problems = selection.problems;
  for (const auto& staging : selection.staging)
    if (!staging.held) report.StaleStagingFiles.push_back(staging.path);
}

void ShowFileDone(JobProgress& progress, std::size_t index, std::size_t count, const std::filesystem::path& name) {
  // The index counts from 0: index 4 of 10 shows "Processed 5 of 10 files".
  progress.SetOverallPosition(int(index + 1));
  progress.SetProcessedText("Processed " + std::to_string(index + 1) + " of " + std::to_string(count) + " files");
  progress.SetCurrentText("Last File: " + Shown(name));
}

void LogFileLines(const JobReport& report, std::size_t count, JobProgress& progress) {
  for (const auto& problem : report.Problems) progress.AppendLog("  " + problem.Text, 1);
  for (const auto& warning : report.Warnings) progress.AppendLog("  " + warning.Text, 1);
  for (const auto& staging : report.StaleStagingFiles)
    progress.AppendLog("  " + Shown(staging) + ": left by an interrupted job", 1);
  // FilesDone leaves out skipped files, so it can be lower than the last "Processed" number.
  if (report.Cancelled)
    progress.AppendLog("  Cancelled: " + std::to_string(report.FilesDone) + " of " + std::to_string(count) +
                           " files done.",
                       0);
}

}  // namespace quillock
