#pragma once
// What the user chose, expanded into the files a job works on: one walk for
// every front end and every job. Each selected folder is walked through
// folder handles, never by longer paths, so a folder swapped for a link
// meanwhile leads nowhere; what the walk did not take is named with the
// reason. The folders are recorded by identity, and a job reopening them
// later checks it finds the same ones (see FolderChain).

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "jobs/file_problem.h"
#include "platform/file.h"

namespace quillock {

// A folder a job works in: a selected folder or one below it (walked), or
// the folder of a selected file.
struct SelectionFolder {
  std::optional<std::size_t> parent;  // none for a root, which is opened by its path
  std::filesystem::path name;         // in its parent; a root's whole path
  std::filesystem::path path;         // for messages
  // What the walk found there; none when the selection was given as a
  // plain list of files and nothing was looked at yet.
  std::optional<platform::FileIdentity> identity;
  bool walked = false;  // removed after a shred or delete that emptied it
  std::size_t depth = 0;
};

struct SelectionFile {
  std::size_t folder = 0;         // in Selection::folders
  std::size_t item = 0;           // the chosen path it came from
  std::filesystem::path name;     // in its folder
  std::filesystem::path path;     // for messages
};

// A staging file met in a folder the selection works in.
struct StagingMet {
  std::size_t folder = 0;       // in Selection::folders
  std::filesystem::path name;   // in its folder
  std::filesystem::path path;   // for messages
  bool held = false;            // a running job is writing it
};

// What a walk takes as the user's files. A job leaves alone a folder's list
// of hidden names and the jobs' staging files; a shred takes every file; a
// delete takes every entry, links and other non-files included (a link goes,
// never what it points to).
enum class WalkFor { Job, Shred, Delete };

struct WalkOptions {
  bool walkFolders = false;
  WalkFor purpose = WalkFor::Job;
  // Added to the line for a folder chosen without walkFolders ("use -r ...").
  std::string folderHint;
};

struct Selection {
  std::vector<SelectionFolder> folders;
  std::vector<SelectionFile> files;
  std::vector<FileProblem> problems;
  std::vector<StagingMet> staging;

  Selection() = default;
  // Files given as they are, each in the folder its path names; nothing is
  // looked at until a job does.
  Selection(const std::vector<std::filesystem::path>& plainFiles);
  Selection(std::initializer_list<std::filesystem::path> plainFiles)
      : Selection(std::vector<std::filesystem::path>(plainFiles)) {}

  std::vector<std::filesystem::path> Paths() const;
  // The walked folders, deepest first: the order to remove them in.
  std::vector<std::size_t> FoldersDeepestFirst() const;
};

Selection ExpandSelection(const std::vector<std::filesystem::path>& chosen, const WalkOptions& options);

}  // namespace quillock
