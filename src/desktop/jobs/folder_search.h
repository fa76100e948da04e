#pragma once
// The recursive search the Shred command runs on a selected folder: every
// file below it, hidden ones included, sub-folders searched too, errors in
// sub-folders ignored. Within a folder its files come first, by name, then
// each sub-folder in turn.
//
// Links are never followed and only regular files are listed: a link inside
// the folder could lead anywhere on the disk, and a shred of a folder must
// not overwrite what lies outside it. The folder's removal afterwards takes
// such entries away without touching what they point to.

#include <filesystem>
#include <vector>

namespace quillock {

class FolderSearch {
 public:
  void Clear();
  // Adds what lies below root (root itself is searched even when it is a link).
  void Search(const std::filesystem::path& root);

  const std::vector<std::filesystem::path>& Files() const { return files_; }
  const std::vector<std::filesystem::path>& Folders() const { return folders_; }

 private:
  void SearchFolder(const std::filesystem::path& folder);

  std::vector<std::filesystem::path> files_;
  std::vector<std::filesystem::path> folders_;
};

}  // namespace quillock
