/*
 * Turns the paths a user chose into flat lists of folders, files, problems and staging files that
 * a job can work through. The lists refer to each other by index: a file names its folder, a
 * walked subfolder names its parent, and the parent is always recorded first. The constructor
 * groups plain files by the text of their folder and looks at nothing on disk, while
 * ExpandSelection runs a Walk that opens folders, recurses into them and notes their identities. A
 * path the walk cannot or may not take gets a line among the problems, and the walk goes on.
 */
#include "jobs/selection.h"

#include <algorithm>
#include <map>
#include <memory>

#include "jobs/job_steps.h"
#include "platform/folder.h"
#include "platform/staged_file.h"

namespace quillock {
namespace fs = std::filesystem;
using platform::EntryKind;
using platform::Folder;

// For a/x, a/y and b/z this records the folders a and b, and files with the folder indexes 0, 0
// and 1. Folders are matched by their text, so "a" and "./a" stay two entries, and a file given
// twice is listed twice.
Selection::Selection(const std::vector<fs::path>& plainFiles) {
  std::map<fs::path::string_type, std::size_t> byFolder;
  for (std::size_t item = 0; item < plainFiles.size(); ++item) {
    const fs::path& file = plainFiles[item];
    const fs::path parent = file.parent_path();
    // The size before the push is the index the new folder will get; when the key is known
    // already, the stored index stands.
    auto [at, added] = byFolder.try_emplace(parent.native(), folders.size());
    // A bare file name has an empty parent, which stands for the current folder. These folders are
    // not marked walked, so no job removes them.
    if (added) folders.push_back({std::nullopt, parent, parent.empty() ? fs::path(".") : parent, std::nullopt});
    files.push_back({at->second, item, file.filename(), file});
  }
}

std::vector<fs::path> Selection::Paths() const {
  std::vector<fs::path> paths;
  for (const auto& file : files) paths.push_back(file.path);
  return paths;
}

std::vector<std::size_t> Selection::FoldersDeepestFirst() const {
  std::vector<std::size_t> order;
  // Folders that merely hold a chosen file are left out, since the user did not select them.
  for (std::size_t i = 0; i < folders.size(); ++i)
    if (folders[i].walked) order.push_back(i);
  // Depth is counted from each root, and a child is one deeper than its parent, so it always comes
  // before it. With a at 0, a/b at 1, a/b/c at 2 and d at 0 the order is a/b/c, a/b, a, d; the
  // stable sort keeps equal depths in the order of the walk.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return folders[a].depth > folders[b].depth; });
  return order;
}

namespace {

// What the line for an entry a walk does not take adds, by what the walk is for.
std::string LinkHint(WalkFor purpose) {
  return purpose == WalkFor::Job ? " (name the file it points to instead)" : " (the file it points to is left alone)";
}

// One expansion: each chosen path in turn, each selected folder walked
// depth first with only the folders on the way down held open.
class Walk {
 public:
  // Both references are kept, not copied, so the options and the selection must outlive the walk.
  Walk(const WalkOptions& options, Selection& selection) : options_(options), selection_(selection) {}

  // Takes one chosen path by its kind on disk. The item number is the path's position among the
  // chosen ones and is passed down the whole walk, so each file found can be traced to its choice.
  void Choose(const fs::path& path, std::size_t item) {
    std::error_code error;
    switch (platform::KindOf(path, error)) {
      case EntryKind::Missing: return Problem(path, "no such file; skipped");
      case EntryKind::Unusable: return Problem(path, ReasonOf(error) + "; skipped");
      case EntryKind::Link:
        // A delete takes the link by its own name in its own folder, so it is the link that goes.
        if (options_.purpose == WalkFor::Delete) return TakeChosenFile(path, item);
        return Problem(path, "is a symbolic link; skipped" + LinkHint(options_.purpose));
      case EntryKind::Other:
        if (options_.purpose == WalkFor::Delete) return TakeChosenFile(path, item);
        return Problem(path, "is not a regular file; skipped");
      case EntryKind::File: return TakeChosenFile(path, item);
      case EntryKind::Folder:
        if (!options_.walkFolders) return Problem(path, "is a folder; skipped" + options_.folderHint);
        return WalkRoot(path, item);
    }
  }

 private:
  void Problem(const fs::path& path, const std::string& what) {
    selection_.problems.push_back({path, Shown(path) + ": " + what});
  }

  // Gives back an index and not a reference, because later pushes may move the vector's elements
  // while the walk is still using the folder.
  std::size_t AddFolder(SelectionFolder folder) {
    selection_.folders.push_back(std::move(folder));
    return selection_.folders.size() - 1;
  }

  // A chosen file is worked on in its folder, which is looked at once for
  // staging files however many of its files were chosen.
  void TakeChosenFile(const fs::path& path, std::size_t item) {
    const fs::path parent = path.parent_path();
    auto found = rootsByPath_.find(parent.native());
    if (found == rootsByPath_.end()) {
      std::error_code error;
      // The folder of a chosen file may itself be reached through a link, so the last step is
      // followed here, unlike for a selected folder. A failed open is not remembered: each file
      // chosen there tries again and gets its own line.
      const auto folder = Folder::Open(parent, platform::LastStep::Follow, error);
      if (!folder) return Problem(path, "its folder cannot be opened: " + ReasonOf(error) + "; skipped");
      const std::size_t index = AddFolder({std::nullopt, parent, folder->Path(), folder->Identity()});
      found = rootsByPath_.emplace(parent.native(), index).first;
      NoteStagingIn(*folder, index);
    }
    selection_.files.push_back({found->second, item, path.filename(), path});
  }

  // A listing that fails is passed over without a line, as the chosen file is taken either way.
  void NoteStagingIn(const Folder& folder, std::size_t index) {
    std::vector<platform::FolderEntry> entries;
    std::error_code error;
    folder.List(entries, error);
    for (const auto& entry : entries)
      if (entry.kind == EntryKind::File && platform::IsStagingName(entry.name)) NoteStaging(folder, index, entry.name);
  }

  void NoteStaging(const Folder& folder, std::size_t index, const fs::path& name) {
    selection_.staging.push_back({index, name, folder.PathOf(name), platform::HeldByAJob(folder, name)});
  }

  void WalkRoot(const fs::path& path, std::size_t item) {
    std::error_code error;
    // A folder swapped for a link after its kind was looked up must not be walked, hence no
    // following of the last step.
    const auto folder = Folder::Open(path, platform::LastStep::NoFollow, error);
    if (!folder) return Problem(path, "the folder cannot be opened: " + ReasonOf(error) + "; skipped");
    SelectionFolder root{std::nullopt, path, path, folder->Identity()};
    root.walked = true;
    WalkFolder(*folder, AddFolder(std::move(root)), item);
  }

  // Lists the folder in full before taking its entries, then recurses while the caller keeps its
  // handle, so one folder is open per level. The folder is already recorded when this runs, and
  // stays recorded as walked even if it cannot be read.
  void WalkFolder(const Folder& folder, std::size_t index, std::size_t item) {
    std::vector<platform::FolderEntry> entries;
    std::error_code error;
    if (!folder.List(entries, error))
      return Problem(folder.Path(), "the folder cannot be read: " + ReasonOf(error) + "; what it holds is skipped");
    for (const auto& entry : entries) {
      const fs::path path = folder.PathOf(entry.name);
      switch (entry.kind) {
        case EntryKind::Missing: break;  // gone since the listing
        case EntryKind::Unusable: {
          std::error_code why;
          // Asked again only for the reason, which the listed entry does not give.
          folder.KindOf(entry.name, why);
          Problem(path, ReasonOf(why) + "; skipped");
          break;
        }
        case EntryKind::File: TakeWalkedFile(folder, index, item, entry.name); break;
        case EntryKind::Folder: WalkSubFolder(folder, index, item, entry.name); break;
        case EntryKind::Link:
        case EntryKind::Other:
          if (options_.purpose == WalkFor::Delete) {
            selection_.files.push_back({index, item, entry.name, path});
          } else {
            Problem(path, entry.kind == EntryKind::Link ? "is a symbolic link; skipped" : "is not a regular file; skipped");
          }
          break;
      }
    }
  }

  // A job leaves the folder's hidden list to the folder and names the
  // staging files an interrupted job left; a shred or delete takes them.
  void TakeWalkedFile(const Folder& folder, std::size_t index, std::size_t item, const fs::path& name) {
    // Applies to files met in a walk only: a .hidden or a staging file that was itself chosen goes
    // through TakeChosenFile and is taken.
    if (options_.purpose == WalkFor::Job) {
      if (name == ".hidden") return;
      if (platform::IsStagingName(name)) return NoteStaging(folder, index, name);
    }
    selection_.files.push_back({index, item, name, folder.PathOf(name)});
  }

  void WalkSubFolder(const Folder& parent, std::size_t parentIndex, std::size_t item, const fs::path& name) {
    std::error_code error;
    // Opened by name from the parent's handle, so a change higher up the path cannot lead the walk
    // elsewhere.
    const auto folder = parent.OpenFolder(name, error);
    if (!folder)
      return Problem(parent.PathOf(name), "the folder cannot be opened: " + ReasonOf(error) + "; what it holds is skipped");
    SelectionFolder sub{parentIndex, name, folder->Path(), folder->Identity()};
    sub.walked = true;
    // Read through the index before the subfolder is added; this depth is what FoldersDeepestFirst
    // sorts by.
    sub.depth = selection_.folders[parentIndex].depth + 1;
    WalkFolder(*folder, AddFolder(std::move(sub)), item);
  }

  const WalkOptions& options_;
  Selection& selection_;
  std::map<fs::path::string_type, std::size_t> rootsByPath_;
};

}  // namespace

Selection ExpandSelection(const std::vector<fs::path>& chosen, const WalkOptions& options) {
  Selection selection;
  Walk walk(options, selection);
  for (std::size_t item = 0; item < chosen.size(); ++item) walk.Choose(chosen[item], item);
  return selection;
}

}  // namespace quillock
