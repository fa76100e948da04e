#pragma once
// What the encryption and decryption jobs take, report through and return.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "aead/derivation.h"
#include "base/secure_wipe.h"
#include "jobs/file_problem.h"
#include "jobs/selection.h"

namespace quillock {

class WipeDisplay;

enum class SourceFileAction { Leave = 0, Delete = 1, Shred = 2 };

// How hard the authenticated format's key derivation works (Argon2id memory
// and passes); the legacy formats ignore it.
enum class KeyStrength { Interactive = 0, Moderate = 1, Sensitive = 2 };

// What to do when a job's output name is already taken by another file.
enum class OverwriteChoice { Replace, Skip };

// What a job needs for age files (c2sp.org/age).
struct AgeRequest {
  // Encryption writes age files, whatever AlgorithmIndex says: to
  // Recipients ("age1..." each), or, when there are none, to PasswordText
  // as the passphrase (scrypt, one run per file).
  bool Encrypt = false;
  std::vector<std::string> Recipients;
  bool Armor = false;  // ASCII armor instead of binary
  // Decryption opens age files for keys with these identities
  // ("AGE-SECRET-KEY-1..." each), and passphrase files with PasswordText.
  // Secrets: wiped when the request goes.
  std::vector<std::string> Identities;

  AgeRequest() = default;
  AgeRequest(const AgeRequest&) = default;
  AgeRequest(AgeRequest&&) = default;
  AgeRequest& operator=(const AgeRequest&) = default;
  AgeRequest& operator=(AgeRequest&&) = default;
  ~AgeRequest() {
    for (auto& identity : Identities) SecureFill(identity.data(), identity.size(), 0);
  }
};

struct JobRequest {
  // The files to process, in order, each in the folder the walk found it in
  // (ExpandSelection); a plain list of paths serves where nothing was walked.
  Selection FileList;
  std::string PasswordText;  // UTF-8; hashed in its 8-bit form
  int AlgorithmIndex = 0;    // 0..13; ignored by decryption
  SourceFileAction SourceAction = SourceFileAction::Delete;
  bool KeepDate = false;     // encryption only
  bool MarkHidden = false;   // encryption only
  KeyStrength Strength = KeyStrength::Moderate;  // authenticated format only
  // The most Argon2id work a container's header may ask of decryption: a
  // file asking for more is named with the limit and left alone. Raised by
  // the user (a CLI option, a stored setting) for a file they trust.
  aead::KdfLimit MaxKdfCost = aead::DefaultKdfLimit();
  // A source with more than one name keeps its bytes under the other names
  // whatever the source action does: the CLI skips such a file unless told
  // otherwise, the window warns and goes on.
  bool SkipMultiplyLinked = false;
  AgeRequest Age;
};

struct JobReport {
  std::vector<std::filesystem::path> InUseFiles;
  std::vector<std::filesystem::path> BadPasswordFiles;
  std::vector<std::filesystem::path> AlreadyDoneFiles;
  // Containers whose header digits name no algorithm 0..12 (decryption):
  // left untouched and named one by one in the log.
  std::vector<std::filesystem::path> UnknownAlgorithmFiles;
  // Files not processed, or processed only in part, each with its own line:
  // damaged containers, I/O failures, sources changed during the job, taken
  // output names, refused sources. Any entry triggers the log notice.
  std::vector<FileProblem> Problems;
  // Files processed that the user should know more about: one deleted or
  // shredded under one of its several names (hard links) stays readable
  // under the others.
  std::vector<FileProblem> Warnings;
  // Staging files that no running job holds, met in the folders the job
  // worked in: what an interrupted job left. Named, never touched.
  std::vector<std::filesystem::path> StaleStagingFiles;
  // A shred stopped by Cancel in the middle of a file's passes: the file
  // keeps its name, partly overwritten, not deleted (also one of Problems).
  std::vector<std::filesystem::path> PartlyOverwrittenFiles;
  // Files processed to the end (also those whose source action then failed).
  std::size_t FilesDone = 0;
  bool Cancelled = false;

  bool Empty() const {
    return InUseFiles.empty() && BadPasswordFiles.empty() && AlreadyDoneFiles.empty() &&
           UnknownAlgorithmFiles.empty() && Problems.empty() && Warnings.empty() && StaleStagingFiles.empty();
  }
  void Clear() { *this = JobReport{}; }
};

// The progress outputs a job writes; a front end shows them (the password
// dialog on its bars and labels, the CLI on a terminal line). Every output
// has an empty default so a front end overrides what it shows.
class JobProgress {
 public:
  virtual ~JobProgress() = default;

  virtual void Started() {}
  virtual void Finished() {}

  virtual void SetOverallRange(int /*maximum*/) {}
  virtual void SetOverallPosition(int /*position*/) {}
  virtual void SetFileRange(std::int64_t /*maximum*/) {}
  virtual void SetFilePosition(std::int64_t /*position*/) {}
  virtual void SetCurrentText(const std::string& /*text*/) {}    // "Encrypting: name", ...
  virtual void SetProcessedText(const std::string& /*text*/) {}  // "Processed k of m files"

  // The one question every job asks to know whether to stop: before each
  // file and after every chunk, also of a wipe. A file stopped while it was
  // written loses its partial output and keeps its source; a source stopped
  // while it was shredded is named, partly overwritten; files already done
  // stay done. May be called from the job's own thread.
  virtual bool CancelRequested() { return false; }

  // A front end that shows a wipe in more detail than the file bar (the
  // pass at work and the bytes it has written) gives its display here, and
  // every report of a job's wipe reaches it too.
  virtual WipeDisplay* WipeDetail() { return nullptr; }

  // The output name of a file is taken by a file that is not its source:
  // Replace lets the finished output take that name, Skip leaves both the
  // source and the other file alone. Asked before the file is processed.
  virtual OverwriteChoice AskOverwrite(const std::filesystem::path& /*taken*/) { return OverwriteChoice::Skip; }

  // End of a job: a line of the message log (picture 0 information,
  // 1 warning), the browser pane's refresh, and the notice
  // "Check message log for errors." when anything was skipped.
  virtual void AppendLog(const std::string& /*text*/, int /*picture*/) {}
  virtual void RefreshBrowser() {}
  virtual void ShowMessage(const std::string& /*text*/) {}
};

}  // namespace quillock
