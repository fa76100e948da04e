/*
 * Shreds or deletes a selection's files one by one, then removes the walked folders that came out
 * empty. Both public calls enter one loop, which reaches each file through a FolderChain and
 * counts it as done, lists it as in use or gives it a line in the JobReport. The steps for a file
 * tell the loop by exception how they failed: FileNotDone costs that file only, JobCancelled ends
 * the run. Folders are touched only after a run that was not cancelled, children before their
 * parents.
 */
#include "jobs/removal.h"

#include <string>
#include <system_error>

#include "jobs/file_steps.h"
#include "jobs/folder_chain.h"
#include "jobs/job_steps.h"
#include "platform/folder.h"
#include "shred/wipe.h"

namespace quillock {
namespace fs = std::filesystem;
using platform::Folder;

namespace {

enum class Removal { Shred, Delete };

// How many entries the line for a folder that is not empty names.
constexpr std::size_t kEntriesNamed = 3;

// ---- one file -------------------------------------------------------------------

// A shred works on regular files only, and on none whose bytes other names share.
void CheckShreddable(const FileAt& file, bool skipMultiplyLinked) {
  RefuseNonRegular(file);
  const auto identity = file.folder.IdentityOf(file.name);
  if (skipMultiplyLinked && identity && identity->links > 1)
    throw FileNotDone("it has " + std::to_string(identity->links) +
                      " names (hard links), and a shred would overwrite the bytes of the others too");
}

// A file wiped whose name stayed: the line says so instead of "not shredded".
class WipedNotDeleted : public FileNotDone {
 public:
  using FileNotDone::FileNotDone;
};

// False when another process has the file open.
bool ShredOne(const FileAt& file, bool skipMultiplyLinked, JobProgress& progress) {
  // The check comes first because it can still refuse the file with nothing overwritten.
  CheckShreddable(file, skipMultiplyLinked);
  JobWipeDisplay display(progress);
  progress.SetCurrentText("Shredding: " + Shown(file.name));
  WipeResult wiped;
  try {
    wiped = WipeContents(WipeTarget{file.folder, file.name, std::nullopt}, display);
  } catch (const WipeFailed& e) {
    // Busy is a result and not a failure: the caller lists the file among those in use. Other wipe
    // failures become FileNotDone, and so one line in the report.
    if (e.Reason() == std::errc::device_or_resource_busy) return false;
    throw FileNotDone(e.what());
  }
  // The contents are partly gone by now, so this must not read like a file left as it was.
  // JobCancelled makes the loop record it as partly overwritten and stop.
  if (wiped.cancelled) throw JobCancelled(Shown(file.path) + ": partly overwritten, not deleted.");
  try {
    // The target now carries the state the wipe returned, where the wipe itself began with none. A
    // failure from here on has a type of its own, since "not shredded" would be untrue of contents
    // already overwritten.
    RemoveWipedFile(WipeTarget{file.folder, file.name, wiped.after});
  } catch (const WipeFailed& e) {
    throw WipedNotDeleted(e.Reason() ? ReasonOf(e.Reason()) : std::string(e.what()));
  }
  return true;
}

void DeleteOne(const FileAt& file) {
  std::error_code error;
  if (!file.folder.RemoveFile(file.name, error)) throw FileNotDone(ReasonOf(error));
}

// ---- the folders ----------------------------------------------------------------

// The first names a folder still holds; empty when it holds nothing, or
// cannot be listed.
std::string WhatItHolds(FolderChain& chain, std::size_t index) {
  std::vector<platform::FolderEntry> entries;
  std::error_code error;
  // The error is dropped on purpose: a folder that cannot be listed gives no names, and the caller
  // then falls back on the reason the removal was refused.
  chain.Enter(index).List(entries, error);
  std::string names;
  for (std::size_t i = 0; i < entries.size() && i < kEntriesNamed; ++i)
    names += (i == 0 ? "" : ", ") + Shown(entries[i].name);
  // Five entries a to e give "a, b, c and 2 more"; exactly three give "a, b, c".
  if (entries.size() > kEntriesNamed) names += " and " + std::to_string(entries.size() - kEntriesNamed) + " more";
  return names;
}

// A walked folder goes only while its name is still the folder the walk saw,
// and only when it is empty.
void RemoveFolder(const Selection& selection, FolderChain& chain, std::size_t index) {
  const SelectionFolder& wanted = selection.folders[index];
  std::unique_ptr<Folder> rootParent;
  const Folder* parent = nullptr;
  fs::path name = wanted.name;
  std::error_code error;
  if (wanted.parent) {
    parent = &chain.Enter(*wanted.parent);
  } else {
    // A selected folder is removed from the folder its path names.
    chain.Leave();
    // A path ending in a separator has no filename: "/x/docs/" is first cut to "/x/docs", which
    // then splits into the parent "/x" and the name "docs".
    const fs::path path = wanted.path.has_filename() ? wanted.path : wanted.path.parent_path();
    name = path.filename();
    rootParent = Folder::Open(path.parent_path(), platform::LastStep::Follow, error);
    if (!rootParent) throw FileNotDone("the folder that holds it cannot be opened: " + ReasonOf(error));
    parent = rootParent.get();
  }
  const auto now = parent->IdentityOf(name);
  // The name is looked up again in the parent just before the removal. An identity missing on
  // either side counts as replaced, so a folder that cannot be matched to the walk's is left in
  // place.
  if (!now || !wanted.identity || !now->SameFile(*wanted.identity)) throw FileNotDone("it was replaced during the job");
  // Relies on the platform call refusing a folder that still holds something; nothing here empties
  // it first.
  if (parent->RemoveFolder(name, error)) return;
  // What it still holds says more than why the removal was refused.
  const std::string holds = WhatItHolds(chain, index);
  throw FileNotDone(holds.empty() ? ReasonOf(error) : "it still holds " + holds);
}

// A folder that cannot go gets its line and the rest are still tried. Its parent then fails in
// turn, and that line names the folder left inside it.
void RemoveEmptiedFolders(const Selection& selection, FolderChain& chain, JobReport& report) {
  for (std::size_t index : selection.FoldersDeepestFirst()) {
    const fs::path& path = selection.folders[index].path;
    try {
      RemoveFolder(selection, chain, index);
    } catch (const FileNotDone& notRemoved) {
      report.Problems.push_back({path, Shown(path) + ": folder not removed, " + notRemoved.what() + "."});
    }
  }
}

// ---- the job ----------------------------------------------------------------------

void EndRemoval(std::size_t count, const JobReport& report, JobProgress& progress) {
  // Also reached after a cancel, so the bars end full however many files were done.
  progress.SetOverallPosition(int(count));
  progress.SetFileRange(1);
  progress.SetFilePosition(1);
  progress.Finished();
  LogFileLines(report, count, progress);
  progress.RefreshBrowser();
  // Files in use have lines among the problems as well, so this test comes first: one message is
  // shown at most, and the more specific one wins.
  if (!report.InUseFiles.empty()) {
    progress.ShowMessage("Some files can not be shredded because they are in use.!");
  } else if (!report.Empty()) {
    progress.ShowMessage("Check message log for errors.");
  }
}

// The loop behind both commands. Files are taken in selection order, and a cancel seen between two
// files leaves the remaining ones untouched and without a line in the report.
void RunRemoval(Removal removal, const RemovalRequest& request, JobProgress& progress, JobReport& report) {
  const Selection& selection = request.Items;
  const std::size_t count = selection.files.size();
  const char* notDone = removal == Removal::Shred ? ": not shredded, " : ": not deleted, ";
  StartJob(progress, selection, report);
  FolderChain chain(selection);
  for (std::size_t i = 0; i < count && !report.Cancelled; ++i) {
    const SelectionFile& file = selection.files[i];
    if (progress.CancelRequested()) {
      report.Cancelled = true;
      break;
    }
    progress.SetCurrentText((removal == Removal::Shred ? "Shredding: " : "Deleting: ") + Shown(file.name));
    try {
      // Entering the folder belongs inside the try: a FileNotDone raised there costs this file,
      // not the job.
      const FileAt at{chain.Enter(file.folder), file.name, file.path};
      // DeleteOne either succeeds or throws, so only a shred can give false here.
      // SkipMultiplyLinked concerns the shred alone, as removing one name leaves the bytes to the
      // others.
      const bool done = removal == Removal::Delete ? (DeleteOne(at), true) : ShredOne(at, request.SkipMultiplyLinked, progress);
      if (done) {
        ++report.FilesDone;
      } else {
        report.InUseFiles.push_back(file.path);
        report.Problems.push_back({file.path, Shown(file.path) + notDone + "it is in use by another program."});
      }
    } catch (const WipedNotDeleted& problem) {
      // Caught ahead of FileNotDone, its base class, which would otherwise take it and report the
      // file as not shredded.
      report.Problems.push_back({file.path, Shown(file.path) + ": overwritten, but not deleted, " + problem.what() + "."});
    } catch (const FileNotDone& problem) {
      report.Problems.push_back({file.path, Shown(file.path) + notDone + problem.what() + "."});
    } catch (const JobCancelled& cancelled) {
      report.Problems.push_back({file.path, cancelled.Problem()});
      report.PartlyOverwrittenFiles.push_back(file.path);
      report.Cancelled = true;
    }
    // Runs for failed and partly overwritten files too, so progress counts files dealt with and
    // not files that succeeded.
    ShowFileDone(progress, i, count, file.name);
  }
  if (!report.Cancelled) RemoveEmptiedFolders(selection, chain, report);
  EndRemoval(count, report, progress);
}

}  // namespace

void ShredFiles(const RemovalRequest& request, JobProgress& progress, JobReport& report) {
  RunRemoval(Removal::Shred, request, progress, report);
}

void DeleteFiles(const RemovalRequest& request, JobProgress& progress, JobReport& report) {
  RunRemoval(Removal::Delete, request, progress, report);
}

}  // namespace quillock
