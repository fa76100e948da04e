// The parts of the file-system layer that are the same on every system:
// they are built on the system's own pieces.

#include "platform/filesystem.h"

#include "platform/file.h"

namespace quillock::platform {
namespace fs = std::filesystem;

bool CanOpenExclusively(const fs::path& path) {
  std::error_code error;
  return File::Open(path, Access::Read, Share::None, Disposition::OpenExisting, error) != nullptr;
}

EntryKind KindOf(const fs::path& path) {
  std::error_code error;
  return KindOf(path, error);
}

}  // namespace quillock::platform
