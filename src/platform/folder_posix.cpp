/*
 * Runs a folder's operations relative to its open descriptor, with entry names passed to the *at
 * family of calls. A Folder owns that descriptor from Open or OpenFolder until its destructor
 * closes it. Hidden marks are lines in the folder's own list file: IsHidden reads it afresh on
 * each call, SetHidden rewrites or removes it, and RemoveFile calls both to drop the line of a
 * name that has gone. SetHidden in turn uses RemoveFile once the list is empty, so the two call
 * each other.
 */
#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/staged_file.h"
#include "posix/posix_support.h"

namespace quillock::platform {
namespace fs = std::filesystem;

namespace {

// O_DIRECTORY makes the open itself refuse anything that is not a folder, so no separate check is
// needed afterwards.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

// The hidden list of a folder: one file name a line, as file managers read it.
constexpr const char* kHiddenList = ".hidden";

std::vector<std::string> ReadHiddenList(int folder) {
  std::vector<std::string> names;
  // O_NONBLOCK keeps a named pipe called .hidden from stalling the open; the fstat below then
  // passes over whatever is not a regular file.
  const int fd = ::openat(folder, kHiddenList, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return names;
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  }
  ::close(fd);
  for (std::size_t start = 0; start < text.size();) {
    // A last line without a newline ends at the text's end, and empty lines are skipped: "a\n\nb"
    // yields a and b.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace

std::unique_ptr<Folder> Folder::Open(const fs::path& path, LastStep last, std::error_code& error) {
  error.clear();
  const fs::path where = path.empty() ? fs::path(".") : path;
  // O_NOFOLLOW guards the last step of the path alone; links in earlier steps are still followed.
  const int fd = ::open(where.c_str(), kFolderFlags | (last == LastStep::NoFollow ? O_NOFOLLOW : 0));
  if (fd < 0) {
    error = LastError();
    return nullptr;
  }
  return std::unique_ptr<Folder>(new Folder(fd, where));
}

Folder::~Folder() { ::close(int(handle_)); }

std::optional<FileIdentity> Folder::Identity() const {
  struct stat info {};
  if (::fstat(int(handle_), &info) != 0) return std::nullopt;
  return posix::IdentityFromStat(info);
}

bool Folder::List(std::vector<FolderEntry>& entries, std::error_code& error) const {
  entries.clear();
  error.clear();
  // A descriptor of its own for the listing, read from the start.
  const int fd = ::dup(int(handle_));
  // closedir closes the descriptor it was given, so the listing works on a duplicate and handle_
  // stays open. A duplicate shares its read position with the original, hence the rewind before
  // reading.
  DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!listing) {
    error = LastError();
    // When fdopendir fails it has not taken the descriptor over, so it is closed here.
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::rewinddir(listing);
  // readdir returns null both at the end and on failure; errno tells them apart and must be zero
  // beforehand.
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::error_code kindError;
    const EntryKind kind = KindOf(name, kindError);
    // An entry removed between readdir and this look is Missing and left out; one that cannot be
    // examined stays in as Unusable, and its error does not fail the listing.
    if (kind != EntryKind::Missing) entries.push_back({name, kind});
    // KindOf may have set errno, which would pass for a readdir failure after the loop.
    errno = 0;
  }
  if (errno != 0) error = LastError();
  ::closedir(listing);
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return !error;
}

EntryKind Folder::KindOf(const fs::path& name, std::error_code& error) const {
  error.clear();
  struct stat info {};
  if (::fstatat(int(handle_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return EntryKind::Missing;
    error = LastError();
    return EntryKind::Unusable;
  }
  return posix::KindFromMode(info.st_mode);
}

std::optional<FileIdentity> Folder::IdentityOf(const fs::path& name) const {
  struct stat info {};
  if (::fstatat(int(handle_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return posix::IdentityFromStat(info);
}

std::unique_ptr<Folder> Folder::OpenFolder(const fs::path& name, std::error_code& error) const {
  error.clear();
  const int fd = ::openat(int(handle_), name.c_str(), kFolderFlags | O_NOFOLLOW);
  if (fd < 0) {
    error = LastError();
    return nullptr;
  }
  return std::unique_ptr<Folder>(new Folder(fd, path_ / name));
}

std::unique_ptr<File> Folder::OpenFile(const fs::path& name, Access access, Share share, Disposition disposition,
                                       std::error_code& error) const {
  return File::OpenIn(handle_, path_, name, access, share, disposition, error);
}

bool Folder::Rename(const fs::path& from, const fs::path& to, bool replace, std::error_code& error) const {
  error.clear();
  const int folder = int(handle_);
  if (replace) {
    if (::renameat(folder, from.c_str(), folder, to.c_str()) == 0) return true;
    error = LastError();
    return false;
  }
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two codes mean that the kernel or file system does not know the flag; any other, EEXIST
  // among them, is a real answer.
  if (errno != EINVAL && errno != ENOSYS) {
    error = LastError();
    return false;
  }
  // File systems without the no-replace flag: test first, then rename.
  struct stat info {};
  // The name itself is looked at, so a dangling link also counts as taken.
  if (::fstatat(folder, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    error = std::make_error_code(std::errc::file_exists);
    return false;
  }
  if (::renameat(folder, from.c_str(), folder, to.c_str()) == 0) return true;
  error = LastError();
  return false;
}

bool Folder::Exchange(const fs::path& first, const fs::path& second, std::error_code& error) const {
  error.clear();
  const int folder = int(handle_);
  if (::renameat2(folder, first.c_str(), folder, second.c_str(), RENAME_EXCHANGE) == 0) return true;
  // Both codes for an unknown step become one, so a caller can tell "not available here" from a
  // swap that was tried and failed.
  error = errno == EINVAL || errno == ENOSYS ? std::make_error_code(std::errc::operation_not_supported)
                                             : LastError();
  return false;
}

bool Folder::RemoveFile(const fs::path& name, std::error_code& error) const {
  error.clear();
  if (::unlinkat(int(handle_), name.c_str(), 0) != 0) {
    error = LastError();
    return false;
  }
  // A removed file leaves no line behind in the folder's hidden list.
  if (IsHidden(name)) SetHidden(name, false);
  // A list that could not be updated does not change the result: the name is removed.
  return true;
}

bool Folder::RemoveFolder(const fs::path& name, std::error_code& error) const {
  error.clear();
  if (::unlinkat(int(handle_), name.c_str(), AT_REMOVEDIR) == 0) return true;
  // POSIX lets a system report a folder with entries as EEXIST or ENOTEMPTY; both come out as
  // directory_not_empty.
  error = errno == EEXIST ? std::make_error_code(std::errc::directory_not_empty) : LastError();
  return false;
}

bool Folder::Sync() const { return ::fsync(int(handle_)) == 0; }

bool Folder::IsHidden(const fs::path& name) const {
  const auto names = ReadHiddenList(int(handle_));
  return std::find(names.begin(), names.end(), name.string()) != names.end();
}

// The list is replaced as a whole through a staged file, so a crash leaves
// the old list or the new one; a list that is a link is not ours to write
// through, and stays as it is.
bool Folder::SetHidden(const fs::path& name, bool hidden) const {
  auto names = ReadHiddenList(int(handle_));
  // Repeated lines for the name all go, so hiding it again leaves exactly one, at the end.
  const std::size_t removed = std::erase(names, name.string());
  // Nothing was listed, so the file is not rewritten.
  if (!hidden && removed == 0) return true;
  if (hidden) names.push_back(name.string());
  std::error_code error;
  const EntryKind kind = KindOf(kHiddenList, error);
  if (kind != EntryKind::Missing && kind != EntryKind::File) return false;
  // An empty list is removed instead of kept as an empty file. RemoveFile then asks IsHidden about
  // the list's own name, finds no list to read, and the mutual calls end there. A list that is
  // already gone counts as success.
  if (names.empty()) return RemoveFile(kHiddenList, error) || error == std::errc::no_such_file_or_directory;
  std::string text;
  for (const auto& listed : names) text += listed + '\n';
  auto staged = StagedFile::Create(*this, error);
  if (!staged) return false;
  // Readable by everyone, as other users' file managers look at the list too.
  staged->SetFinalPermissions(0644);
  staged->Output().Write(text.data(), text.size());
  return staged->Commit(kHiddenList, true, error);
}

bool Folder::SetLastWriteTime(const fs::path& name, std::int64_t ms) const {
  return posix::SetLastWriteTimeAt(int(handle_), name.c_str(), ms);
}

bool Folder::SetCreationTime(const fs::path&, std::int64_t) const { return false; }

}  // namespace quillock::platform
