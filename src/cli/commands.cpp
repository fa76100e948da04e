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
#include "base/secure_wipe.h"
#include "jobs/algorithms.h"
#include "jobs/container.h"
#include "jobs/jobs.h"
#include "platform/console.h"
#include "platform/filesystem.h"
#include "platform/staged_file.h"
#include "shred/wipe.h"

namespace quillock::cli {
namespace fs = std::filesystem;

namespace {

void Complain(const fs::path& path, const std::string& what) {
  std::fprintf(stderr, "quillock-cli: %s: %s\n", path.string().c_str(), what.c_str());
}

// The files inside a folder and its sub-folders, hidden ones included, each
// folder's entries in name order. Links are not followed, so a selected
// folder never reaches files outside it. For a job, the folder's list of
// hidden names and a job's unfinished outputs are no files of the user's to
// encrypt; a shred takes everything.
enum class Purpose { Job, Shred };

bool Collected(const fs::path& path, Purpose purpose) {
  return purpose == Purpose::Shred ||
         (path.filename() != ".hidden" && !platform::IsStagingName(path));
}

void CollectFiles(const fs::path& folder, std::vector<fs::path>& files, Purpose purpose) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    if (entry.is_symlink(ec)) continue;
    if (entry.is_directory(ec)) {
      CollectFiles(entry.path(), files, purpose);
    } else if (entry.is_regular_file(ec) && Collected(entry.path(), purpose)) {
      files.push_back(entry.path());
    }
  }
}

// The paths as the job should see them; missing paths and, without -r,
// folders are reported and counted as skipped.
std::vector<fs::path> ExpandPaths(const Options& options, int& skipped) {
  std::vector<fs::path> files;
  for (const auto& path : options.paths) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) {
      Complain(path, "no such file; skipped");
      ++skipped;
    } else if (fs::is_symlink(status)) {
      Complain(path, "is a symbolic link; skipped (name the file it points to instead)");
      ++skipped;
    } else if (fs::is_directory(status)) {
      if (options.recursive) {
        CollectFiles(path, files, Purpose::Job);
      } else {
        Complain(path, "is a folder; skipped (use -r to include the files inside it)");
        ++skipped;
      }
    } else if (!fs::is_regular_file(status)) {
      Complain(path, "is not a regular file; skipped");
      ++skipped;
    } else {
      files.push_back(path);
    }
  }
  return files;
}

int ExitFor(int skipped) { return skipped > 0 ? kExitSkipped : kExitDone; }

}  // namespace

namespace {

// The terminal front end of a job: the progress line, the stop request, and
// the answer for taken output names that the command line gave.
class CliJobProgress final : public JobProgress {
 public:
  CliJobProgress(TerminalProgress& line, bool overwrite) : line_(line), overwrite_(overwrite) {}
  void SetOverallRange(int maximum) override { line_.SetOverallRange(maximum); }
  void SetOverallPosition(int position) override { line_.SetOverallPosition(position); }
  void SetFileRange(std::int64_t maximum) override { line_.SetFileRange(maximum); }
  void SetFilePosition(std::int64_t position) override { line_.SetFilePosition(position); }
  void SetCurrentText(const std::string& text) override { line_.SetCurrentText(text); }
  void Finished() override { line_.Finished(); }
  void AppendLog(const std::string& text, int picture) override { line_.AppendLog(text, picture); }
  bool CancelRequested() override { return platform::StopRequested(); }
  OverwriteChoice AskOverwrite(const fs::path&) override {
    return overwrite_ ? OverwriteChoice::Replace : OverwriteChoice::Skip;
  }

 private:
  TerminalProgress& line_;
  bool overwrite_;
};

int CountNotDone(const JobReport& report) {
  return int(report.InUseFiles.size() + report.BadPasswordFiles.size() +
             report.AlreadyDoneFiles.size() + report.UnknownAlgorithmFiles.size() +
             report.Problems.size()) +
         (report.Cancelled ? 1 : 0);
}

void WarnIgnoredOptions(const Options& options) {
  if (options.sourceAction == SourceFileAction::Leave && (options.keepDate || options.hidden))
    std::fputs("quillock-cli: --keep-date and --hidden apply to the file that takes the source's "
               "name (-s delete or shred); with -s leave they are ignored\n",
               stderr);
}

}  // namespace

int RunJobCommand(const Options& options) {
  const bool encrypt = options.command == Command::Encrypt;
  if (encrypt) WarnIgnoredOptions(options);
  int skipped = 0;
  JobRequest request;
  request.FileList = ExpandPaths(options, skipped);
  request.AlgorithmIndex = options.algorithmIndex;
  request.SourceAction = options.sourceAction;
  request.KeepDate = options.keepDate;
  request.MarkHidden = options.hidden;
  request.Strength = options.strength;
  request.SkipMultiplyLinked = !options.force;
  if (request.FileList.empty()) {
    std::fprintf(stderr, "quillock-cli: no files to %s\n", encrypt ? "encrypt" : "decrypt");
    return skipped > 0 ? kExitSkipped : kExitFailed;
  }
  try {
    request.PasswordText = ReadPassword(options.passwordFile, encrypt);
  } catch (const PasswordError& e) {
    std::fprintf(stderr, "quillock-cli: %s\n", e.message.c_str());
    return kExitFailed;
  }

  TerminalProgress line(!options.quiet);
  CliJobProgress progress(line, options.overwrite);
  CipherBank ciphers;
  ciphers.SetProgressHandler([&line](void*, std::int64_t done, std::int64_t) {
    line.SetFilePosition(done);
  });
  JobReport report;
  int status = kExitDone;
  {
    platform::StopRequestScope stopOnRequest;
    try {
      if (encrypt) {
        EncryptFiles(request, progress, ciphers, report);
      } else {
        DecryptFiles(request, progress, ciphers, report);
      }
    } catch (const std::exception& e) {
      line.Clear();
      std::fprintf(stderr, "quillock-cli: %s\n", e.what());
      status = kExitFailed;
    }
  }
  SecureFill(request.PasswordText.data(), request.PasswordText.size(), 0);
  if (status == kExitFailed) return status;
  return ExitFor(skipped + CountNotDone(report));
}

namespace {

bool ConfirmShred(const Options& options) {
  if (options.yes) return true;
  if (!platform::IsInteractiveInput()) {
    std::fputs("quillock-cli: shredding needs a confirmation: answer on a terminal or pass --yes\n", stderr);
    return false;
  }
  std::fputs("Are you sure you wont to shred selected file(s)? [y/N] ", stderr);
  std::string answer;
  std::getline(std::cin, answer);
  return answer == "y" || answer == "Y" || answer == "yes";
}

// A file with other names keeps its bytes under them: shredding one name
// would not destroy them, so it takes --force.
bool HasOtherNames(const fs::path& path, const Options& options) {
  if (options.force) return false;
  const auto identity = platform::IdentityOf(path);
  if (!identity || identity->links < 2) return false;
  Complain(path, "has " + std::to_string(identity->links) +
                     " names (hard links); skipped, since its bytes would stay readable under the "
                     "others (use --force to shred it anyway)");
  return true;
}

// Wipes one file; a failure is named with the system's reason.
bool ShredOne(const fs::path& path, const Options& options, TerminalWipeDisplay& display) {
  if (HasOtherNames(path, options)) return false;
  display.SetFile(path.filename().string());
  std::string reason;
  if (ShredFile(path, display, reason)) return true;
  Complain(path, "not shredded: " + reason);
  return false;
}

// Wipes every file under folder; removes the emptied folders when all went.
bool ShredFolder(const fs::path& folder, const Options& options, TerminalWipeDisplay& display,
                 int& failed) {
  std::vector<fs::path> files;
  CollectFiles(folder, files, Purpose::Shred);
  bool allGone = true;
  for (const auto& file : files) {
    if (!ShredOne(file, options, display)) {
      ++failed;
      allGone = false;
    }
  }
  if (allGone) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) Complain(folder, "folder not removed: " + ec.message());
  }
  return allGone;
}

}  // namespace

int RunShred(const Options& options) {
  if (!ConfirmShred(options)) return kExitFailed;
  TerminalProgress line(!options.quiet);
  TerminalWipeDisplay display(line);
  int failed = 0, skipped = 0;
  for (const auto& path : options.paths) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) {
      Complain(path, "no such file; skipped");
      ++skipped;
    } else if (fs::is_symlink(status)) {
      Complain(path, "is a symbolic link; skipped (the file it points to is not shredded)");
      ++skipped;
    } else if (fs::is_directory(status)) {
      if (options.recursive) {
        ShredFolder(path, options, display, failed);
      } else {
        Complain(path, "is a folder; skipped (use -r to shred the files inside it)");
        ++skipped;
      }
    } else if (!fs::is_regular_file(status)) {
      Complain(path, "is not a regular file; skipped");
      ++skipped;
    } else if (!ShredOne(path, options, display)) {
      ++failed;
    }
  }
  line.Clear();
  if (failed > 0) std::fputs("Some files can not be shredded because they are in use.!\n", stderr);
  return ExitFor(failed + skipped);
}

namespace {

std::string DescribeSealed(const ContainerInfo& info) {
  if (!info.sealedHeader)
    return "authenticated container, refused: " + std::string(aead::DescribeHeaderFault(info.headerFault));
  const aead::Header& header = *info.sealedHeader;
  std::string text = "authenticated container (format 1), AES-256 GCM, Argon2id " +
                     std::to_string(header.kdf.memoryKiB / 1024) + " MiB, " +
                     std::to_string(header.kdf.passes) + " passes, " +
                     std::to_string(header.kdf.lanes) + " lane, chunks of " +
                     std::to_string((1u << header.chunkLog2) / 1024) + " KiB, ";
  if (!info.sizeFits) return text + "damaged: its size fits no plaintext";
  return text + "plaintext " + std::to_string(info.plaintextSize) + " bytes";
}

}  // namespace

int RunInfo(const Options& options) {
  int problems = 0;
  for (const auto& path : options.paths) {
    if (!platform::FileExists(path)) {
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
    if (!info.isContainer) {
      std::printf("%s: not an encrypted container\n", path.string().c_str());
    } else if (info.authenticated) {
      std::printf("%s: %s\n", path.string().c_str(), DescribeSealed(info).c_str());
    } else if (!info.algorithmIndex) {
      std::printf("%s: encrypted container, but its header names no known algorithm\n",
                  path.string().c_str());
    } else {
      const AlgorithmEntry& entry = *FindAlgorithm(*info.algorithmIndex);
      std::printf("%s: encrypted container, algorithm \"%s\" (index %d), plaintext %llu bytes "
                  "(legacy: the key can be read from the file)\n",
                  path.string().c_str(), std::string(entry.caption).c_str(), entry.index,
                  static_cast<unsigned long long>(info.plaintextSize));
    }
  }
  return problems > 0 ? kExitSkipped : kExitDone;
}

int RunAlgorithms() {
  std::printf("%-5s %-6s %-20s %-10s %-4s %-11s %s\n", "index", "digits", "caption", "algorithm", "id",
              "max key", "key bits used");
  for (const auto& entry : AlgorithmTable()) {
    if (!entry.cipherClass) {
      std::printf("%-5d %-6s %s (name \"%s\", the default)\n", entry.index,
                  std::string(entry.digits).c_str(), std::string(entry.caption).c_str(),
                  std::string(entry.cliName).c_str());
      continue;
    }
    const CipherClass& c = *entry.cipherClass;
    std::printf("%-5d %-6s %-20s %-10s %-4d %-11d %d\n", entry.index, std::string(entry.digits).c_str(),
                std::string(entry.caption).c_str(), std::string(c.Algorithm).c_str(), c.Id,
                c.MaxKeySize, entry.keyBitsUsed);
  }
  return kExitDone;
}

int RunSelfTest() {
  bool allPassed = true;
  auto report = [&](std::string_view name, bool passed) {
    std::printf("%-10s %s\n", std::string(name).c_str(), passed ? "passed" : "FAILED");
    allPassed = allPassed && passed;
  };
  report(TMD5::kAlgorithm, TMD5::RunSelfCheck());
  for (const auto& entry : AlgorithmTable())
    if (entry.cipherClass) report(entry.cipherClass->Algorithm, entry.cipherClass->RunSelfCheck());
  return allPassed ? kExitDone : kExitFailed;
}

}  // namespace quillock::cli
