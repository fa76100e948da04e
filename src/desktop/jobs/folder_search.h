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
  void clear();
  // Adds what lies below root (root itself is searched even when it is a link).
  void search(const std::filesystem::path& root);

  const std::vector<std::filesystem::path>& files() const { return m_files; }
  const std::vector<std::filesystem::path>& folders() const { return m_folders; }

 private:
  void searchFolder(const std::filesystem::path& folder);

  std::vector<std::filesystem::path> m_files;
  std::vector<std::filesystem::path> m_folders;
};

}  // namespace quillock
