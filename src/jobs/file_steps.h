#pragma once
// The steps of one file through an encryption or decryption job, each on a
// name in the folder the job holds open: the source examined and held, the
// output staged beside it, and the output given its name, at the end in
// place of the source only while the name still holds that very source.

#include <filesystem>
#include <memory>

#include "jobs/job.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/staged_file.h"

namespace quillock {

// A file of the selection, in its folder held open by the job.
struct FileAt {
  const platform::Folder& folder;
  const std::filesystem::path& name;  // in the folder
  const std::filesystem::path& path;  // for messages
};

// The file a job works on, open and locked from the in-use test until the
// source action is done, so that a second job cannot take it in between, and
// with the identity it had when the job began.
struct HeldSource {
  std::unique_ptr<platform::File> file;
  platform::FileIdentity identity;
};

// Raises FileNotDone, with the reason, unless the name is a regular file
// now: a link (the file it points to is not the one selected), a folder, a
// device or a pipe are no file of the user's.
void RefuseNonRegular(const FileAt& file);

// The in-use test as the open itself: null when another process holds the
// file (the caller reports it as in use). Raises FileNotDone for a name that
// is no file of the user's: a link, a folder, a device, the folder's hidden
// list, a job's staging file, or one whose bytes would stay readable under
// other names when the request says to skip such files.
std::unique_ptr<HeldSource> HoldSource(const FileAt& file, const JobRequest& request, JobReport& report);

// The name must still be the file that was read, with the bytes that were
// read: a file replaced, grown or shrunk meanwhile keeps its place.
bool SourceUnchanged(const FileAt& file, const HeldSource& source);

// Where a finished output goes with Leave, and whether it may replace what
// is there (a file beside the source that the user chose to replace).
struct OutputPlan {
  std::filesystem::path finalName;
  bool replace = false;
};
OutputPlan PlanBesideSource(const FileAt& file, const std::filesystem::path& beside, JobProgress& progress);

// The output's staging file, in the source's folder.
std::unique_ptr<platform::StagedFile> StageOutput(const FileAt& file);
void CommitOrFail(platform::StagedFile& output, const std::filesystem::path& name, bool replace);

// Delete and Shred: the output takes the source's name. Delete exchanges
// the two names and checks that what came out is the held source before it
// goes. Shred first gives the output a visible name beside the source (see
// NameVisibly), wipes the source, removes it (checked to be the held file),
// and gives the output the freed name without replacing anything. A name
// that holds another file meanwhile keeps it, and the output keeps a
// visible name beside it.
void ReplaceSource(const FileAt& file, const HeldSource& source, platform::StagedFile& output,
                   const std::filesystem::path& beside, SourceFileAction action, JobProgress& progress);

// The output of a file whose source changed meanwhile: both are kept, the
// output under a visible name beside the source.
[[noreturn]] void KeepBoth(platform::StagedFile& output, const std::filesystem::path& beside, bool replace);

// The visible name an output takes beside its source: its usual name
// ("X.enc", "X.dec"), or when that is taken the first free of "X (2).enc",
// "X (3).enc", ... . Raises FileNotDone when none can be given.
std::filesystem::path NameVisibly(platform::StagedFile& output, const std::filesystem::path& beside);

}  // namespace quillock
