#include "platform/filesystem.h"

#include "platform/file.h"
#include "platform/staged_file.h"

#include <fcntl.h>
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

// The hidden list of a folder: one file name a line, as file managers read it.
fs::path HiddenListOf(const fs::path& path) { return path.parent_path() / ".hidden"; }

std::vector<std::string> ReadHiddenList(const fs::path& list) {
  std::vector<std::string> names;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.push_back(line);
  return names;
}

// The list is replaced as a whole through a new file and a rename, so a
// crash leaves the old list or the new one; a list that is a link is not
// ours to write through, and stays as it is.
bool WriteHiddenList(const fs::path& list, const std::vector<std::string>& names) {
  struct stat info {};
  if (::lstat(list.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
  if (names.empty()) return ::unlink(list.c_str()) == 0 || errno == ENOENT;
  std::string text;
  for (const auto& name : names) text += name + '\n';
  std::error_code error;
  auto staged = StagedFile::Create(list.parent_path(), error);
  if (!staged) return false;
  staged->Output().SetPermissions(0644);
  staged->Output().Write(text.data(), text.size());
  return staged->Commit(list, true, error);
}

std::int64_t ToMs(const struct statx_timestamp& t) {
  return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

std::optional<FileAttributes> GetAttributes(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  FileAttributes attributes;
  attributes.readOnly = (info.st_mode & S_IWUSR) == 0;
  const std::string name = path.filename().string();
  for (const auto& listed : ReadHiddenList(HiddenListOf(path)))
    if (listed == name) attributes.hidden = true;
  return attributes;
}

bool SetHidden(const fs::path& path, bool hidden) {
  const fs::path list = HiddenListOf(path);
  auto names = ReadHiddenList(list);
  const std::string name = path.filename().string();
  std::erase(names, name);
  if (hidden) names.push_back(name);
  return WriteHiddenList(list, names);
}

bool SetAttributes(const fs::path& path, const FileAttributes& attributes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  const mode_t mode =
      attributes.readOnly ? (info.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (info.st_mode | S_IWUSR);
  bool ok = (mode == info.st_mode) || ::chmod(path.c_str(), mode & 07777) == 0;
  const auto current = GetAttributes(path);
  if (current && current->hidden != attributes.hidden) ok = SetHidden(path, attributes.hidden) && ok;
  return ok;
}

bool SetArchiveOnly(const fs::path& path) { return SetAttributes(path, FileAttributes{}); }

FileTimes ReadFileTimes(const fs::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) != 0)
    throw std::system_error(errno, std::generic_category(), path.string());
  FileTimes times;
  times.lastWriteMs = ToMs(info.stx_mtime);
  if (info.stx_mask & STATX_BTIME) times.creationMs = ToMs(info.stx_btime);
  return times;
}

bool SetLastWriteTime(const fs::path& path, std::int64_t ms) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time_t(ms / 1000);
  times[1].tv_nsec = long(ms % 1000) * 1000000;
  if (times[1].tv_nsec < 0) {
    times[1].tv_sec -= 1;
    times[1].tv_nsec += 1000000000;
  }
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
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
  auto names = ReadHiddenList(HiddenListOf(path));
  if (std::erase(names, path.filename().string()) > 0) WriteHiddenList(HiddenListOf(path), names);
  return true;
}

bool SyncParentDirectory(const fs::path& path) {
  fs::path folder = path.parent_path();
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
    if (errno == ENOENT) return EntryKind::Missing;
    error.assign(errno, std::generic_category());
    return EntryKind::Unusable;
  }
  if (S_ISLNK(info.st_mode)) return EntryKind::Link;
  if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
  if (S_ISREG(info.st_mode)) return EntryKind::File;
  return EntryKind::Other;
}

std::uint64_t TickCount() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1000000;
}

std::uint64_t PerformanceCounter() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::uint64_t(now.tv_sec) * 1000000000ull + std::uint64_t(now.tv_nsec);
}

}  // namespace quillock::platform
