#include "jobs/file_steps.h"

#include <string>
#include <system_error>

#include "jobs/job_steps.h"
#include "shred/wipe.h"

namespace quillock {
namespace fs = std::filesystem;
using platform::Access;
using platform::Disposition;
using platform::EntryKind;
using platform::File;
using platform::FileIdentity;
using platform::Share;
using platform::StagedFile;

namespace {

// How many "X (n).enc" are tried before an output is said to have no name.
constexpr int kMostVisibleNames = 100;

// Names the job never reads as a user's file: anything but a regular file,
// the folder's list of hidden names (the job itself rewrites it), a job's
// own staging file.
void RefuseNonFiles(const FileAt& file) {
  RefuseNonRegular(file);
  if (file.name == ".hidden") throw FileNotDone("it is the folder's list of hidden files");
  if (platform::IsStagingName(file.name)) throw FileNotDone("it is an unfinished output of a job");
}

// "X (n).enc": the number goes before the extension the job gave the name.
fs::path VisibleVariant(const fs::path& beside, int number) {
  fs::path variant = beside.stem();
  variant += " (" + std::to_string(number) + ")";
  variant += beside.extension();
  return variant;
}

// Gives an output a visible name after its source was touched or changed:
// when even that fails, the output stays under its staging name, named in
// the message, rather than being thrown away. Returns the name it now has.
std::string KeepVisibly(StagedFile& output, const fs::path& beside, bool replace) {
  std::error_code error;
  if (replace && output.Commit(beside, true, error)) return Shown(beside);
  try {
    return Shown(NameVisibly(output, beside));
  } catch (const FileNotDone&) {
    output.Keep();
    return Shown(output.CurrentName());
  }
}

// Shred: the source's bytes are overwritten through the folder, checked to
// be the held file; the identity the wipe left is what the replacement
// then expects at the name.
FileIdentity WipeSource(const FileAt& file, const HeldSource& source, const fs::path& visible,
                        JobProgress& progress) {
  JobWipeDisplay display(progress);
  WipeResult wiped;
  try {
    wiped = WipeContents(WipeTarget{file.folder, file.name, source.identity}, display);
  } catch (const WipeFailed& e) {
    // The source may be partly overwritten: the finished output stays.
    throw FileNotDone("it could not be shredded, " + std::string(e.what()) + "; the output is " + Shown(visible));
  }
  if (wiped.cancelled)
    throw JobCancelled(Shown(file.path) + ": partly overwritten, not deleted; the output is " + Shown(visible) + ".");
  return wiped.after;
}

// What a shred leaves when the output cannot take the source's name.
[[noreturn]] void BothKept(const fs::path& visible) {
  throw FileNotDone("it was replaced during the job; both kept, the output is " + Shown(visible));
}

// Shred: the output has a visible name beside the source before a byte of
// the source is overwritten. The wiped source then goes under a random name
// and goes, checked at each step to be the held file, and the output takes
// the freed name without replacing anything. At every moment the output is
// complete under a name the user sees, and the wiped bytes are never under
// the output's name.
void ShredThenName(const FileAt& file, const HeldSource& source, StagedFile& output, const fs::path& beside,
                   JobProgress& progress) {
  const fs::path visible = NameVisibly(output, beside);
  const FileIdentity wiped = WipeSource(file, source, visible, progress);
  try {
    RemoveWipedFile(WipeTarget{file.folder, file.name, wiped});
  } catch (const WipeFailed& e) {
    if (!e.Reason()) BothKept(visible);
    throw FileNotDone("it was overwritten but cannot be deleted: " + ReasonOf(e.Reason()) + "; the output is " +
                      Shown(visible));
  }
  std::error_code error;
  if (output.Commit(file.name, false, error)) return;
  if (error == std::errc::file_exists) BothKept(visible);
  throw FileNotDone(ReasonOf(error) + "; the output is " + Shown(visible));
}

}  // namespace

void RefuseNonRegular(const FileAt& file) {
  std::error_code error;
  switch (file.folder.KindOf(file.name, error)) {
    case EntryKind::Link: throw FileNotDone("it is a symbolic link");
    case EntryKind::Folder: throw FileNotDone("it is a folder");
    case EntryKind::Other: throw FileNotDone("it is not a regular file");
    case EntryKind::Missing: throw FileNotDone("No such file or directory");
    case EntryKind::Unusable: throw FileNotDone(ReasonOf(error));
    case EntryKind::File: break;
  }
}

std::unique_ptr<HeldSource> HoldSource(const FileAt& file, const JobRequest& request, JobReport& report) {
  RefuseNonFiles(file);
  std::error_code error;
  auto opened = file.folder.OpenFile(file.name, Access::Read, Share::None, Disposition::OpenExisting, error);
  if (!opened) {
    if (error == std::errc::device_or_resource_busy) return nullptr;
    throw FileNotDone(ReasonOf(error));
  }
  auto held = std::make_unique<HeldSource>();
  held->identity = opened->Identity().value_or(FileIdentity{});
  held->file = std::move(opened);
  // Deleting or shredding one name of a file with several leaves its bytes
  // readable under the others.
  if (request.SourceAction != SourceFileAction::Leave && held->identity.links > 1) {
    const std::string names = std::to_string(held->identity.links) + " names (hard links)";
    if (request.SkipMultiplyLinked) throw FileNotDone("it has " + names + " and would stay readable under the others");
    report.Warnings.push_back(
        {file.path, Shown(file.path) + ": it has " + names + "; its bytes stay readable under the others."});
  }
  return held;
}

bool SourceUnchanged(const FileAt& file, const HeldSource& source) {
  const auto now = file.folder.IdentityOf(file.name);
  const auto open = source.file->Identity();
  return now && open && now->Unchanged(source.identity) && open->Unchanged(source.identity);
}

OutputPlan PlanBesideSource(const FileAt& file, const fs::path& beside, JobProgress& progress) {
  OutputPlan plan{beside};
  std::error_code error;
  switch (file.folder.KindOf(beside, error)) {
    case EntryKind::Missing: return plan;
    // A name too long for the folder shows before any work is done.
    case EntryKind::Unusable: throw FileNotDone(ReasonOf(error));
    case EntryKind::Other:
    case EntryKind::Folder:
    case EntryKind::Link: throw FileNotDone(Shown(beside) + " already exists and is not a regular file");
    case EntryKind::File: break;
  }
  if (progress.AskOverwrite(file.folder.PathOf(beside)) == OverwriteChoice::Skip)
    throw FileNotDone(Shown(beside) + " already exists");
  plan.replace = true;
  return plan;
}

std::unique_ptr<StagedFile> StageOutput(const FileAt& file) {
  std::error_code error;
  auto staged = StagedFile::Create(file.folder, error);
  if (!staged)
    throw FileNotDone("its output cannot be created in " + Shown(file.folder.Path()) + ": " + ReasonOf(error));
  return staged;
}

void CommitOrFail(StagedFile& output, const fs::path& name, bool replace) {
  std::error_code error;
  if (!output.Commit(name, replace, error)) throw FileNotDone(ReasonOf(error));
}

fs::path NameVisibly(StagedFile& output, const fs::path& beside) {
  if (!output.Staged()) return output.CurrentName();
  for (int number = 1; number <= kMostVisibleNames; ++number) {
    const fs::path name = number == 1 ? beside : VisibleVariant(beside, number);
    std::error_code error;
    if (output.Commit(name, false, error)) return name;
    if (error != std::errc::file_exists)
      throw FileNotDone("its output cannot be named " + Shown(name) + ": " + ReasonOf(error));
  }
  throw FileNotDone("every name for its output beside it is taken");
}

void ReplaceSource(const FileAt& file, const HeldSource& source, StagedFile& output, const fs::path& beside,
                   SourceFileAction action, JobProgress& progress) {
  if (action == SourceFileAction::Shred) return ShredThenName(file, source, output, beside, progress);
  std::error_code error;
  switch (output.ReplaceChecked(file.name, source.identity, error)) {
    case StagedFile::Replacement::Done: return;
    case StagedFile::Replacement::NotExpected:
      throw FileNotDone("it was replaced during the job; both kept, the output is " + KeepVisibly(output, beside, false));
    case StagedFile::Replacement::Missing:
      throw FileNotDone("it was removed during the job; the output is " + KeepVisibly(output, beside, false));
    case StagedFile::Replacement::Failed: break;
  }
  // The source is whole until this step: the output can go.
  throw FileNotDone(ReasonOf(error));
}

void KeepBoth(StagedFile& output, const fs::path& beside, bool replace) {
  throw FileNotDone("the file changed during the job, so it was kept; the output is " +
                    KeepVisibly(output, beside, replace));
}

}  // namespace quillock
