#include "cli/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/password.h"
#include "cli/terminal_progress.h"
#include "crypto/md5.h"
#include "base/secure_wipe.h"
#include "jobs/algorithms.h"
#include "jobs/container.h"
#include "jobs/jobs.h"
#include "platform/filesystem.h"
#include "shred/wipe.h"

namespace quillock::cli {
namespace fs = std::filesystem;

namespace {

void Complain(const fs::path& path, const std::string& what) {
  std::fprintf(stderr, "quillock-cli: %s: %s\n", path.string().c_str(), what.c_str());
}

// The files inside a folder and its sub-folders, hidden ones included, each
// folder's entries in name order. Links are not followed, so a selected
// folder never reaches files outside it.
void CollectFiles(const fs::path& folder, std::vector<fs::path>& files) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    if (entry.is_symlink(ec)) continue;
    if (entry.is_directory(ec)) {
      CollectFiles(entry.path(), files);
    } else if (entry.is_regular_file(ec)) {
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
    const auto status = fs::status(path, ec);
    if (!fs::exists(status)) {
      Complain(path, "no such file; skipped");
      ++skipped;
    } else if (fs::is_directory(status)) {
      if (options.recursive) {
        CollectFiles(path, files);
      } else {
        Complain(path, "is a folder; skipped (use -r to include the files inside it)");
        ++skipped;
      }
    } else if (!fs::is_regular_file(status) && !fs::is_character_file(status)) {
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

int RunJobCommand(const Options& options) {
  const bool encrypt = options.command == Command::Encrypt;
  int skipped = 0;
  JobRequest request;
  request.FileList = ExpandPaths(options, skipped);
  request.AlgorithmIndex = options.algorithmIndex;
  request.SourceAction = options.sourceAction;
  request.KeepDate = options.keepDate;
  request.MarkHidden = options.hidden;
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

  TerminalProgress progress(!options.quiet);
  CipherBank ciphers;
  ciphers.SetProgressHandler([&progress](void*, std::int64_t done, std::int64_t) {
    progress.SetFilePosition(done);
  });
  JobReport report;
  int status = kExitDone;
  try {
    if (encrypt) {
      EncryptFiles(request, progress, ciphers, report);
    } else {
      DecryptFiles(request, progress, ciphers, report);
    }
  } catch (const std::exception& e) {
    progress.Clear();
    std::fprintf(stderr, "quillock-cli: %s\n", e.what());
    status = kExitFailed;
  }
  SecureFill(request.PasswordText.data(), request.PasswordText.size(), 0);
  if (status == kExitFailed) return status;
  return ExitFor(skipped + int(report.InUseFiles.size() + report.BadPasswordFiles.size() +
                               report.AlreadyDoneFiles.size() + report.UnknownAlgorithmFiles.size()));
}

namespace {

bool ConfirmShred(const Options& options) {
  if (options.yes) return true;
  if (!::isatty(STDIN_FILENO)) {
    std::fputs("quillock-cli: shredding needs a confirmation: answer on a terminal or pass --yes\n", stderr);
    return false;
  }
  std::fputs("Are you sure you wont to shred selected file(s)? [y/N] ", stderr);
  std::string answer;
  std::getline(std::cin, answer);
  return answer == "y" || answer == "Y" || answer == "yes";
}

// Wipes every file under folder; removes the emptied folders when all went.
bool ShredFolder(const fs::path& folder, TerminalWipeDisplay& display, int& failed) {
  std::vector<fs::path> files;
  CollectFiles(folder, files);
  bool allGone = true;
  for (const auto& file : files) {
    display.SetFile(file.filename().string());
    if (!ShredFile(file, display)) {
      Complain(file, "cannot be shredded (in use or no access); kept");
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
  ShredCancelRequested = false;
  TerminalProgress line(!options.quiet);
  TerminalWipeDisplay display(line);
  int failed = 0, skipped = 0;
  for (const auto& path : options.paths) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) {
      Complain(path, "no such file; skipped");
      ++skipped;
    } else if (fs::is_directory(status)) {
      if (options.recursive) {
        ShredFolder(path, display, failed);
      } else {
        Complain(path, "is a folder; skipped (use -r to shred the files inside it)");
        ++skipped;
      }
    } else {
      display.SetFile(path.filename().string());
      if (!ShredFile(path, display)) {
        Complain(path, "cannot be shredded (in use or no access); kept");
        ++failed;
      }
    }
  }
  line.Clear();
  if (failed > 0) std::fputs("Some files can not be shredded because they are in use.!\n", stderr);
  return ExitFor(failed + skipped);
}

int RunInfo(const Options& options) {
  int problems = 0;
  for (const auto& path : options.paths) {
    if (!platform::FileExists(path)) {
      Complain(path, platform::DirectoryExists(path) ? "is a folder" : "no such file");
      ++problems;
      continue;
    }
    const ContainerInfo info = ReadContainerInfo(path);
    if (!info.isContainer) {
      std::printf("%s: not an encrypted container\n", path.string().c_str());
    } else if (!info.algorithmIndex) {
      std::printf("%s: encrypted container, but its header names no known algorithm\n",
                  path.string().c_str());
    } else {
      const AlgorithmEntry& entry = *FindAlgorithm(*info.algorithmIndex);
      std::printf("%s: encrypted container, algorithm \"%s\" (index %d), plaintext %llu bytes\n",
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
    const CipherClass& c = entry.cipherClass;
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
    report(entry.cipherClass.Algorithm, entry.cipherClass.RunSelfCheck());
  return allPassed ? kExitDone : kExitFailed;
}

}  // namespace quillock::cli
