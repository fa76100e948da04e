#pragma once
// What the encryption and decryption jobs take, report through and return.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillock {

enum class SourceFileAction { Leave = 0, Delete = 1, Shred = 2 };

struct JobRequest {
  std::vector<std::filesystem::path> FileList;
  std::string PasswordText;  // UTF-8; hashed in its 8-bit form
  int AlgorithmIndex = 0;    // 0..12; ignored by decryption
  SourceFileAction SourceAction = SourceFileAction::Delete;
  bool KeepDate = false;     // encryption only
  bool MarkHidden = false;   // encryption only
};

struct JobReport {
  std::vector<std::filesystem::path> InUseFiles;
  std::vector<std::filesystem::path> BadPasswordFiles;
  std::vector<std::filesystem::path> AlreadyDoneFiles;
  // Containers whose header digits name no algorithm 0..12 (decryption):
  // left untouched and named one by one in the log.
  std::vector<std::filesystem::path> UnknownAlgorithmFiles;

  bool Empty() const {
    return InUseFiles.empty() && BadPasswordFiles.empty() && AlreadyDoneFiles.empty() &&
           UnknownAlgorithmFiles.empty();
  }
  void Clear() {
    InUseFiles.clear();
    BadPasswordFiles.clear();
    AlreadyDoneFiles.clear();
    UnknownAlgorithmFiles.clear();
  }
};

// The progress outputs a job writes; a front end shows them (the password
// dialog on its bars and labels, the CLI on a terminal line). Every output
// has an empty default so a front end overrides what it shows.
class JobProgress {
 public:
  virtual ~JobProgress() = default;

  virtual void Started() {}
  virtual void Finished() {}

  virtual void SetOverallRange(int maximum) {}
  virtual void SetOverallPosition(int position) {}
  virtual void SetFileRange(std::int64_t maximum) {}
  virtual void SetFilePosition(std::int64_t position) {}
  virtual void SetCurrentText(const std::string& text) {}    // "Encrypting: name", ...
  virtual void SetProcessedText(const std::string& text) {}  // "Processed k of m files"

  // Let pending window messages run (the GUI pumps its event loop).
  virtual void ProcessEvents() {}

  // End of a job: a line of the message log (picture 0 information,
  // 1 warning), the browser pane's refresh, and the notice
  // "Check message log for errors." when anything was skipped.
  virtual void AppendLog(const std::string& text, int picture) {}
  virtual void RefreshBrowser() {}
  virtual void ShowMessage(const std::string& text) {}
};

}  // namespace quillock
