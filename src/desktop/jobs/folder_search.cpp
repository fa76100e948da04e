/*
 * Walks a folder tree depth first and gathers files and folders in two lists for the caller.
 * Repeated searches add to the same lists until they are cleared.
 */
#include "desktop/jobs/folder_search.h"

#include <algorithm>
#include <system_error>

namespace quillock {

namespace fs = std::filesystem;

void FolderSearch::clear() {
  m_files.clear();
  m_folders.clear();
}

void FolderSearch::search(const fs::path& root) { searchFolder(root); }

void FolderSearch::searchFolder(const fs::path& folder) {
  std::vector<fs::path> files;
  std::vector<fs::path> folders;
  std::error_code error;
  // An error ends the loop for this folder only; entries read before it are kept.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code statusError;
    // Looks at the entry itself, so a link to a folder is neither a directory nor a regular file
    // here.
    const fs::file_status status = it->symlink_status(statusError);
    if (statusError) continue;
    if (fs::is_directory(status)) {
      folders.push_back(it->path());
    } else if (fs::is_regular_file(status)) {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  m_files.insert(m_files.end(), files.begin(), files.end());
  for (const fs::path& sub : folders) {
    // A folder is listed before those inside it, so removal has to go through the list backwards.
    m_folders.push_back(sub);
    searchFolder(sub);
  }
}

}  // namespace quillock
