/*
 * Carries out the commands: each Run function turns parsed options into work, prints what happened
 * and returns an exit status. Encrypting, decrypting and shredding expand the paths into a
 * Selection, hand it to a job that talks back through CliJobProgress, and derive the status from
 * the JobReport it filled. Cleaning removes leftover staging files and sums those that stay; info
 * describes containers without a password; the remaining two print the algorithm table and run the
 * self checks. Complaints go to standard error, results to standard output.
 */
#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/password.h"
#include "cli/terminal_progress.h"
#include "crypto/md5.h"
#include "base/printable_text.h"
#include "base/secure_wipe.h"
#include "jobs/algorithms.h"
#include "aead/derivation.h"
#include "jobs/container.h"
#include "jobs/folder_chain.h"
#include "jobs/job_steps.h"
#include "jobs/jobs.h"
#include "jobs/removal.h"
#include "jobs/selection.h"
#include "platform/console.h"
#include "platform/filesystem.h"
#include "platform/folder.h"
#include "platform/staged_file.h"

namespace quillock::cli {
namespace fs = std::filesystem;

namespace {

void Complain(const std::string& text) { std::fprintf(stderr, "quillock-cli: %s\n", text.c_str()); }

void Complain(const fs::path& path, const std::string& what) { Complain(Shown(path) + ": " + what); }

// For commands that ran to their end: one item left undone is enough for kExitSkipped, whatever
// the count.
int ExitFor(int notDone) { return notDone > 0 ? kExitSkipped : kExitDone; }

// The terminal front end of a job: the progress line, the stop request
// (Ctrl-C), and the answer for taken output names that the command line gave.
class CliJobProgress final : public JobProgress {
 public:
  // Keeps a reference to the line, which must therefore outlive this object; the callers declare
  // the line first.
  CliJobProgress(TerminalProgress& line, bool overwrite) : line_(line), overwrite_(overwrite) {}
  void SetOverallRange(int maximum) override { line_.SetOverallRange(maximum); }
  void SetOverallPosition(int position) override { line_.SetOverallPosition(position); }
  void SetFileRange(std::int64_t maximum) override { line_.SetFileRange(maximum); }
  void SetFilePosition(std::int64_t position) override { line_.SetFilePosition(position); }
  void SetCurrentText(const std::string& text) override { line_.SetCurrentText(text); }
  void Finished() override { line_.Finished(); }
  void AppendLog(const std::string& text, int picture) override { line_.AppendLog(text, picture); }
  bool CancelRequested() override { return platform::StopRequested(); }
  // Answers at once from the command line's choice, so a job never waits for a reply; without
  // overwrite, a file whose output name is taken is skipped.
  OverwriteChoice AskOverwrite(const fs::path&) override {
    return overwrite_ ? OverwriteChoice::Replace : OverwriteChoice::Skip;
  }

 private:
  TerminalProgress& line_;
  bool overwrite_;
};

// A cancelled run adds one, so it does not exit as done even when no file was listed. Two files in
// use and a cancellation give 3.
int CountNotDone(const JobReport& report) {
  return int(report.InUseFiles.size() + report.BadPasswordFiles.size() + report.AlreadyDoneFiles.size() +
             report.UnknownAlgorithmFiles.size() + report.Problems.size()) +
         (report.Cancelled ? 1 : 0);
}

void WarnIgnoredOptions(const Options& options) {
  if (options.sourceAction == SourceFileAction::Leave && (options.keepDate || options.hidden))
    std::fputs("quillock-cli: --keep-date and --hidden apply to the file that takes the source's "
               "name (-s delete or shred); with -s leave they are ignored\n",
               stderr);
}

// A selection with no file to work on: what it met is said here, since no
// job runs to say it.
int NothingToDo(const Selection& selection, const char* verb) {
  for (const auto& problem : selection.problems) Complain(problem.Text);
  // A held staging file belongs to a job still running, so it is not reported as a leftover.
  for (const auto& staging : selection.staging)
    if (!staging.held) Complain(staging.path, "left by an interrupted job");
  Complain(std::string("no files to ") + verb);
  // With problems the paths were at least partly seen and skipped, as in a job that left files
  // out; without them there was simply nothing to work on, which counts as a failed command.
  return selection.problems.empty() ? kExitFailed : kExitSkipped;
}

}  // namespace

int RunJobCommand(const Options& options) {
  const bool encrypt = options.command == Command::Encrypt;
  if (encrypt) WarnIgnoredOptions(options);
  Selection selection = ExpandSelection(
      options.paths, {options.recursive, WalkFor::Job, " (use -r to include the files inside it)"});
  // Tested before the password is read, so nobody is asked for one when there is no file to use it
  // on.
  if (selection.files.empty()) return NothingToDo(selection, encrypt ? "encrypt" : "decrypt");
  JobRequest request;
  // The selection is moved from here on; later code must go through request.FileList.
  request.FileList = std::move(selection);
  request.AlgorithmIndex = options.algorithmIndex;
  request.SourceAction = options.sourceAction;
  request.KeepDate = options.keepDate;
  request.MarkHidden = options.hidden;
  request.Strength = options.strength;
  request.SkipMultiplyLinked = !options.force;
  request.MaxKdfCost = options.kdfLimit;
  try {
    request.PasswordText = ReadJobPassword(options);
  } catch (const PasswordError& e) {
    // It may name the password file: shown escaped like every name.
    Complain(Printable(e.message));
    return kExitFailed;
  }

  TerminalProgress line(!options.quiet);
  CliJobProgress progress(line, options.overwrite);
  CipherBank ciphers;
  // Only the count of bytes done is passed on; the total is ignored here, as the range is set
  // through SetFileRange. The lambda refers to line, which is declared before ciphers and so is
  // destroyed after it.
  ciphers.SetProgressHandler([&line](void*, std::int64_t done, std::int64_t) {
    line.SetFilePosition(done);
  });
  JobReport report;
  int status = kExitDone;
  {
    // The inner block ends this object's life with the job, before the password is wiped and the
    // status worked out.
    platform::StopRequestScope stopOnRequest;
    try {
      if (encrypt) {
        EncryptFiles(request, progress, ciphers, report);
      } else {
        DecryptFiles(request, progress, ciphers, report);
      }
    } catch (const std::exception& e) {
      // The progress line is cleared first, or the message would be written onto the end of it.
      line.Clear();
      Complain(e.what());
      status = kExitFailed;
    }
  }
  // Placed after the try block so that the password is wiped both when the job returned and when
  // it raised a standard exception.
  SecureFill(request.PasswordText.data(), request.PasswordText.size(), 0);
  // After an exception the report may be only partly filled, so its counts are not used for the
  // status.
  if (status == kExitFailed) return status;
  return ExitFor(CountNotDone(report));
}

namespace {

// Shredding cannot be undone, so silence means no: without --yes and without a terminal it is
// refused outright, which keeps a script from hanging on the question or answering it with piped
// data.
bool ConfirmShred(const Options& options) {
  if (options.yes) return true;
  if (!platform::IsInteractiveInput()) {
    std::fputs("quillock-cli: shredding needs a confirmation: answer on a terminal or pass --yes\n", stderr);
    return false;
  }
  std::fputs("Are you sure you wont to shred selected file(s)? [y/N] ", stderr);
  std::string answer;
  std::getline(std::cin, answer);
  // At end of input the answer stays empty and is taken as no, as is any other text, \"Yes\" with
  // a capital included.
  return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace

int RunShred(const Options& options) {
  if (!ConfirmShred(options)) return kExitFailed;
  RemovalRequest request;
  request.Items = ExpandSelection(options.paths,
                                  {options.recursive, WalkFor::Shred, " (use -r to shred the files inside it)"});
  request.SkipMultiplyLinked = !options.force;
  // Folders count as work here, unlike in RunJobCommand: a selection that holds folders but no
  // files still goes to the job.
  if (request.Items.files.empty() && request.Items.folders.empty()) return NothingToDo(request.Items, "shred");
  TerminalProgress line(!options.quiet);
  // The false is the overwrite answer, so this command never agrees to replacing a file.
  CliJobProgress progress(line, false);
  JobReport report;
  {
    platform::StopRequestScope stopOnRequest;
    try {
      ShredFiles(request, progress, report);
    } catch (const std::exception& e) {
      line.Clear();
      Complain(e.what());
      return kExitFailed;
    }
  }
  line.Clear();
  if (!report.InUseFiles.empty()) std::fputs("Some files can not be shredded because they are in use.!\n", stderr);
  return ExitFor(CountNotDone(report));
}

namespace {

// Removes one staging file unless a running job holds it; false when it stays.
bool CleanOne(const platform::Folder& folder, const fs::path& name) {
  std::error_code error;
  const fs::path path = folder.PathOf(name);
  // The staleness test and the removal are one call, and its outcome picks the message. A held
  // file returns false like a failed removal, so both count as left.
  switch (platform::RemoveIfStale(folder, name, error)) {
    case platform::StaleStaging::Removed: std::printf("%s: removed\n", Shown(path).c_str()); return true;
    case platform::StaleStaging::Held: Complain(path, "a running job is writing it; left"); return false;
    case platform::StaleStaging::Failed: Complain(path, "not removed: " + ReasonOf(error)); return false;
  }
  return false;
}

// The staging files of one folder, without going below it.
int CleanFolder(const fs::path& path) {
  std::error_code error;
  const auto folder = platform::Folder::Open(path, platform::LastStep::NoFollow, error);
  std::vector<platform::FolderEntry> entries;
  if (!folder || !folder->List(entries, error)) {
    Complain(path, "the folder cannot be read: " + ReasonOf(error));
    // The unread folder counts as one item left, since staging files in it could not be looked
    // for.
    return 1;
  }
  int left = 0;
  // The order of the tests matters: CleanOne removes the file, so it must come last, after the
  // entry is known to be a file with a staging name. The count grows only when that removal did
  // not happen.
  for (const auto& entry : entries)
    if (entry.kind == platform::EntryKind::File && platform::IsStagingName(entry.name) && !CleanOne(*folder, entry.name))
      ++left;
  return left;
}

// The staging files of a folder and of every folder below it.
int CleanTree(const fs::path& path) {
  // The walk is used for the staging files it meets on the way; the ordinary files it selects are
  // not touched.
  const Selection selection = ExpandSelection({path}, {true, WalkFor::Job, {}});
  for (const auto& problem : selection.problems) Complain(problem.Text);
  // Problems of the walk start the count, because a folder that could not be entered may still
  // hold staging files. Two such problems and one held file return 3.
  int left = int(selection.problems.size());
  FolderChain chain(selection);
  for (const auto& staging : selection.staging) {
    try {
      // Enter can raise FileNotDone when the folder cannot be reached; it is caught inside the
      // loop, so one lost folder does not keep the others from being cleaned.
      if (!CleanOne(chain.Enter(staging.folder), staging.name)) ++left;
    } catch (const FileNotDone& notDone) {
      Complain(staging.path, std::string("not removed: ") + notDone.what());
      ++left;
    }
  }
  return left;
}

// Returns the number of files left, 0 or 1, so that RunClean can add it up with the results of the
// folder functions.
int CleanNamedFile(const fs::path& path) {
  std::error_code error;
  const auto folder = platform::Folder::Open(path.parent_path(), platform::LastStep::Follow, error);
  if (!folder) {
    Complain(path, "its folder cannot be opened: " + ReasonOf(error));
    return 1;
  }
  return CleanOne(*folder, path.filename()) ? 0 : 1;
}

}  // namespace

int RunClean(const Options& options) {
  int left = 0;
  for (const auto& path : options.paths) {
    std::error_code error;
    const platform::EntryKind kind = platform::KindOf(path, error);
    if (kind == platform::EntryKind::Folder) {
      // Without -r only the folder's own entries are looked at; with it, the whole tree below.
      left += options.recursive ? CleanTree(path) : CleanFolder(path);
    } else if (kind == platform::EntryKind::File && platform::IsStagingName(path)) {
      left += CleanNamedFile(path);
    } else {
      // A file without a staging name is never removed, even when named outright; it counts as
      // left, so the exit status tells that a path was not acted on.
      Complain(path, error ? ReasonOf(error) + "; skipped" : "is neither a folder nor a staging file; left alone");
      ++left;
    }
  }
  return ExitFor(left);
}

namespace {

// What info says of one file, and whether a reader refuses it.
struct InfoVerdict {
  // Refused stays false for a file that is simply no container: that is a valid answer to the
  // question, not a problem.
  std::string text;
  bool refused = false;
};

InfoVerdict Refused(std::string text) { return {std::move(text), true}; }

// An authenticated container: its fields, then what could be checked without
// the password (the fields, the size) and what could not (the header MAC,
// the chunks' tags).
InfoVerdict DescribeSealed(const ContainerInfo& info, const aead::KdfLimit& limit) {
  // Must come first: the header is dereferenced below, and exists only when its fields were
  // accepted.
  if (!info.sealedHeader)
    return Refused("authenticated container, refused: " + std::string(aead::DescribeHeaderFault(info.headerFault)));
  const aead::Header& header = *info.sealedHeader;
  // MemoryText is given KiB, while chunkLog2 is the exponent of a size in bytes: 16 would mean
  // 65536 bytes, passed on as 64.
  const std::string text = "authenticated container (format 1), AES-256 GCM, Argon2id " +
                           aead::MemoryText(header.kdf.memoryKiB) + ", " + std::to_string(header.kdf.passes) +
                           (header.kdf.passes == 1 ? " pass, " : " passes, ") +
                           std::to_string(header.kdf.lanes) + " lane, chunks of " +
                           aead::MemoryText((1u << header.chunkLog2) / 1024) + ", ";
  // The limit is tested before the size, so a container over the limit is reported as refused for
  // its cost even when its size is wrong too. The text names both costs and the options that raise
  // the limit.
  if (!aead::WithinLimit(header.kdf, limit))
    return Refused(text + "refused: its key derivation asks for " +
                   aead::CostText(header.kdf.memoryKiB, header.kdf.passes) + ", more than the limit of " +
                   aead::CostText(limit.memoryKiB, limit.passes) + " (--max-kdf-memory, --max-kdf-passes)");
  if (!info.sizeFits) return Refused(text + "damaged: its size fits no plaintext");
  return {text + "plaintext " + std::to_string(info.plaintextSize) +
          " bytes if intact; not verified: the header's MAC and the chunks' tags need the password"};
}

// A legacy container, or a file that only begins like one.
InfoVerdict DescribeLegacy(const ContainerInfo& info) {
  // A known algorithmIndex means the header could be read that far, so only the length can be at
  // fault; without one, the header's algorithm is the reason given.
  if (!info.isContainer)
    return {std::string("not an encrypted container: it begins with \"##$\" as containers do, but ") +
            (info.algorithmIndex ? "is shorter than a container's header" : "its header names no algorithm")};
  // Both dereferences rely on the check above: a file counted as a container has an index that the
  // table knows.
  const AlgorithmEntry& entry = *FindAlgorithm(*info.algorithmIndex);
  return {"legacy encrypted container, algorithm \"" + std::string(entry.caption) + "\" (index " +
          std::to_string(entry.index) + "), plaintext " + std::to_string(info.plaintextSize) +
          " bytes; nothing in it can be verified, and its key can be read from the file"};
}

// The marker is asked about first, since the other fields say something only about a file that has
// it.
InfoVerdict Describe(const ContainerInfo& info, const aead::KdfLimit& limit) {
  if (!info.hasMarker) return {"not an encrypted container"};
  return info.authenticated ? DescribeSealed(info, limit) : DescribeLegacy(info);
}

}  // namespace

// Exit status 1 when a file could not be read, or is a container (or a
// header) that a decryption would refuse.
int RunInfo(const Options& options) {
  int problems = 0;
  for (const auto& path : options.paths) {
    if (!platform::FileExists(path)) {
      // Each path that fails is reported and counted, and the loop goes on, so one bad name does
      // not hide the answers for the rest.
      Complain(path, platform::DirectoryExists(path) ? "is a folder" : "no such file");
      ++problems;
      continue;
    }
    ContainerInfo info;
    try {
      info = ReadContainerInfo(path);
    } catch (const std::system_error& e) {
      Complain(path, e.code().message());
      ++problems;
      continue;
    }
    const InfoVerdict verdict = Describe(info, options.kdfLimit);
    std::printf("%s: %s\n", Shown(path).c_str(), verdict.text.c_str());
    // Refused containers share the counter with unreadable files, so either kind alone leads to
    // kExitSkipped.
    if (verdict.refused) ++problems;
  }
  return problems > 0 ? kExitSkipped : kExitDone;
}

int RunAlgorithms() {
  std::printf("%-5s %-6s %-20s %-10s %-4s %-11s %s\n", "index", "digits", "caption", "algorithm", "id",
              "max key", "key bits used");
  for (const auto& entry : AlgorithmTable()) {
    // An entry with no cipher class has no id or key sizes to print, so its row gives the name to
    // use on the command line instead.
    if (!entry.cipherClass) {
      std::printf("%-5d %-6s %s (name \"%s\", the default)\n", entry.index,
                  std::string(entry.digits).c_str(), std::string(entry.caption).c_str(),
                  std::string(entry.cliName).c_str());
      continue;
    }
    const CipherClass& c = *entry.cipherClass;
    // The field widths repeat those of the heading, so the two must change together. The views are
    // copied into strings because %s needs a terminating null, which a string_view does not
    // promise.
    std::printf("%-5d %-6s %-20s %-10s %-4d %-11d %d\n", entry.index, std::string(entry.digits).c_str(),
                std::string(entry.caption).c_str(), std::string(c.Algorithm).c_str(), c.Id,
                c.MaxKeySize, entry.keyBitsUsed);
  }
  return kExitDone;
}

int RunSelfTest() {
  bool allPassed = true;
  // The check has already run when its result arrives here, so a failure does not stop the later
  // ones; allPassed only remembers that one occurred.
  auto report = [&](std::string_view name, bool passed) {
    std::printf("%-10s %s\n", std::string(name).c_str(), passed ? "passed" : "FAILED");
    allPassed = allPassed && passed;
  };
  report(Md5::kAlgorithm, Md5::RunSelfCheck());
  // Entries without a cipher class have nothing to check and print no row.
  for (const auto& entry : AlgorithmTable())
    if (entry.cipherClass) report(entry.cipherClass->Algorithm, entry.cipherClass->RunSelfCheck());
  return allPassed ? kExitDone : kExitFailed;
}

}  // namespace quillock::cli
