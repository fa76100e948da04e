#include "desktop/jobs/folder_search.h"

#include <algorithm>
#include <system_error>

namespace quillock {

namespace fs = std::filesystem;

void FolderSearch::Clear() {
  files_.clear();
  folders_.clear();
}

void FolderSearch::Search(const fs::path& root) { SearchFolder(root); }

void FolderSearch::SearchFolder(const fs::path& folder) {
  std::vector<fs::path> files;
  std::vector<fs::path> folders;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code statusError;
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
  files_.insert(files_.end(), files.begin(), files.end());
  for (const fs::path& sub : folders) {
    folders_.push_back(sub);
    SearchFolder(sub);
  }
}

}  // namespace quillock
