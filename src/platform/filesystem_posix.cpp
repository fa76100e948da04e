/*
 * Answers questions about files by path on Linux and changes their attributes, times and names,
 * with two monotonic clocks beside them. Permissions and times belong to the file itself, while
 * the hidden mark is a line in a list kept in the parent folder, so the attribute calls open that
 * folder through FolderOf. RenameFile leaves its reason in errno, which the overload with an
 * error_code reads straight afterwards.
 */
#include "platform/filesystem.h"

#include "platform/file.h"
#include "platform/folder.h"
#include "posix/posix_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace quillock::platform {
namespace fs = std::filesystem;

namespace {

// The folder that holds path, for its hidden list.
std::unique_ptr<Folder> FolderOf(const fs::path& path) {
  std::error_code error;
  return Folder::Open(path.parent_path(), LastStep::Follow, error);
}

}  // namespace

std::optional<FileAttributes> GetAttributes(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  FileAttributes attributes;
  // The owner's write bit alone decides: 0464 counts as read-only although the group may write.
  attributes.readOnly = (info.st_mode & S_IWUSR) == 0;
  const auto folder = FolderOf(path);
  // A parent folder that cannot be opened reads as not hidden; it does not fail the whole call.
  attributes.hidden = folder && folder->IsHidden(path.filename());
  return attributes;
}

bool SetHidden(const fs::path& path, bool hidden) {
  const auto folder = FolderOf(path);
  return folder && folder->SetHidden(path.filename(), hidden);
}

bool SetAttributes(const fs::path& path, const FileAttributes& attributes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  // Read-only takes the write bit from everyone, but lifting it gives back the owner's alone: 0664
  // becomes 0444 and then 0644.
  const mode_t mode =
      attributes.readOnly ? (info.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (info.st_mode | S_IWUSR);
  // An unchanged mode skips chmod, which would fail for a user who does not own the file; the mask
  // drops the file type bits that st_mode carries.
  bool ok = (mode == info.st_mode) || ::chmod(path.c_str(), mode & 07777) == 0;
  const auto current = GetAttributes(path);
  // SetHidden stands before ok so that it still runs when chmod has failed.
  if (current && current->hidden != attributes.hidden) ok = SetHidden(path, attributes.hidden) && ok;
  return ok;
}

bool SetArchiveOnly(const fs::path& path) { return SetAttributes(path, FileAttributes{}); }

FileTimes ReadFileTimes(const fs::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) != 0)
    throw std::system_error(errno, std::generic_category(), path.string());
  return posix::TimesFromStatx(info);
}

bool SetLastWriteTime(const fs::path& path, std::int64_t ms) {
  return posix::SetLastWriteTimeAt(AT_FDCWD, path.c_str(), ms);
}

bool SetCreationTime(const fs::path&, std::int64_t) { return false; }

bool FileExists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RenameFile(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace flag: test first, then rename.
  struct stat info {};
  // lstat, so that a dangling link also counts as a taken name.
  if (::lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RenameFile(const fs::path& from, const fs::path& to, std::error_code& error) {
  error.clear();
  if (RenameFile(from, to)) return true;
  error.assign(errno, std::generic_category());
  return false;
}

bool RenameReplacing(const fs::path& from, const fs::path& to, std::error_code& error) {
  error.clear();
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  error.assign(errno, std::generic_category());
  return false;
}

bool DeleteFile(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return false;
  // A deleted file leaves no entry behind in the folder's hidden list.
  const auto folder = FolderOf(path);
  // The result stays true even if the list cannot be rewritten, since the file itself is gone.
  if (folder && folder->IsHidden(path.filename())) folder->SetHidden(path.filename(), false);
  return true;
}

bool SyncParentDirectory(const fs::path& path) {
  fs::path folder = path.parent_path();
  // A bare name such as a.txt has an empty parent, which open would refuse.
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

EntryKind KindOf(const fs::path& path, std::error_code& error) {
  error.clear();
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    // A missing name is an answer and not a failure, so error stays clear.
    if (errno == ENOENT) return EntryKind::Missing;
    error.assign(errno, std::generic_category());
    return EntryKind::Unusable;
  }
  return posix::KindFromMode(info.st_mode);
}

// With the signal ignored, a write past the limit fails with EFBIG instead of ending the process.
void IgnoreFileSizeLimitSignal() { ::signal(SIGXFSZ, SIG_IGN); }

std::uint64_t TickCount() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // 2 s and 345678901 ns give 2000 + 345 = 2345 ms.
  return std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1000000;
}

std::uint64_t PerformanceCounter() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::uint64_t(now.tv_sec) * 1000000000ull + std::uint64_t(now.tv_nsec);
}

}  // namespace quillock::platform
