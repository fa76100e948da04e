#include "platform/file.h"

#include "posix/posix_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quillock::platform {
using posix::IdentityFromStat;
using posix::TimesFromStatx;

namespace {

int OpenFlags(Access access, Disposition disposition) {
  // Non-blocking for the open itself: a FIFO put where a file was expected
  // must not make the job wait for a writer.
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  switch (access) {
    case Access::Read: flags |= O_RDONLY; break;
    case Access::Write: flags |= O_WRONLY; break;
    case Access::ReadWrite: flags |= O_RDWR; break;
  }
  if (disposition == Disposition::CreateAlways) flags |= O_CREAT | O_TRUNC;
  if (disposition == Disposition::CreateNew) flags |= O_CREAT | O_EXCL;
  return flags;
}

}  // namespace

static bool HeldElsewhere(int fd) {
  // A write lease is refused while any other handle on the file is open.
  // File systems without leases, and files of other owners (a lease needs
  // ownership), fall back to the lock that the caller takes next.
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  return errno == EAGAIN || errno == EBUSY;
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityFromStat(info);
}

// The open itself, relative to a folder's descriptor (AT_FDCWD: the path as
// given): the descriptor, or -1 with the reason in error.
static int OpenAt(int folder, const char* name, Access access, Share share, Disposition disposition,
                  std::error_code& error) {
  error.clear();
  // A new file starts private; the job gives it its final permissions once
  // it is complete.
  const mode_t mode = disposition == Disposition::CreateNew ? 0600 : 0666;
  int fd = ::openat(folder, name, OpenFlags(access, disposition), mode);
  if (fd < 0) {
    error.assign(errno, std::generic_category());
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // Only regular files are read, written or wiped: a folder, a device
    // node, a FIFO or a socket is no file of the user's to encrypt.
    const bool folder = S_ISDIR(info.st_mode);
    ::close(fd);
    error = std::make_error_code(folder ? std::errc::is_a_directory : std::errc::invalid_argument);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (share == Share::None && HeldElsewhere(fd)) {
    ::close(fd);
    error = std::make_error_code(std::errc::device_or_resource_busy);
    return -1;
  }
  // A handle that shares nothing excludes every other; the others exclude
  // only it; one that shares everything takes no lock at all.
  if (share != Share::All && ::flock(fd, (share == Share::None ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    error = std::make_error_code(std::errc::device_or_resource_busy);
    ::close(fd);
    return -1;
  }
  return fd;
}

std::unique_ptr<File> File::Open(const std::filesystem::path& path, Access access, Share share,
                                 Disposition disposition, std::error_code& error) {
  const int fd = OpenAt(AT_FDCWD, path.c_str(), access, share, disposition, error);
  return fd < 0 ? nullptr : std::unique_ptr<File>(new File(fd));
}

std::unique_ptr<File> File::OpenIn(std::intptr_t folder, const std::filesystem::path&,
                                   const std::filesystem::path& name, Access access, Share share,
                                   Disposition disposition, std::error_code& error) {
  const int fd = OpenAt(int(folder), name.c_str(), access, share, disposition, error);
  return fd < 0 ? nullptr : std::unique_ptr<File>(new File(fd));
}

File::~File() { Close(); }

std::size_t File::Read(void* buffer, std::size_t count) {
  auto* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (IsOpen() && done < count) {
    const ssize_t n = ::read(int(handle_), p + done, count - done);
    if (n > 0) {
      done += std::size_t(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      lastError_.assign(errno, std::generic_category());
      break;
    }
  }
  return done;
}

std::size_t File::Write(const void* buffer, std::size_t count) {
  auto* p = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (IsOpen() && done < count) {
    const ssize_t n = ::write(int(handle_), p + done, count - done);
    if (n > 0) {
      done += std::size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A write that stores nothing without an error is a full device too.
      lastError_.assign(n < 0 ? errno : ENOSPC, std::generic_category());
      break;
    }
  }
  if (done < count) writeFailed_ = true;
  bytesWritten_ += done;
  return done;
}

bool File::Seek(std::uint64_t offset) {
  return IsOpen() && ::lseek(int(handle_), off_t(offset), SEEK_SET) == off_t(offset);
}

std::uint64_t File::Size() const {
  struct stat info {};
  return IsOpen() && ::fstat(int(handle_), &info) == 0 ? std::uint64_t(info.st_size) : 0;
}

bool File::Flush() {
  if (!IsOpen()) return false;
  if (::fsync(int(handle_)) == 0) return true;
  lastError_.assign(errno, std::generic_category());
  return false;
}

std::optional<FileIdentity> File::Identity() const {
  struct stat info {};
  if (!IsOpen() || ::fstat(int(handle_), &info) != 0) return std::nullopt;
  return IdentityFromStat(info);
}

std::optional<FileTimes> File::Times() const {
  struct statx info {};
  if (!IsOpen() || ::statx(int(handle_), "", AT_EMPTY_PATH, STATX_MTIME | STATX_BTIME, &info) != 0)
    return std::nullopt;
  return TimesFromStatx(info);
}

bool File::SetPermissions(std::uint32_t permissions) {
  return IsOpen() && ::fchmod(int(handle_), mode_t(permissions & 0777)) == 0;
}

bool File::LockExclusively() { return IsOpen() && ::flock(int(handle_), LOCK_EX | LOCK_NB) == 0; }

void File::Close() {
  if (IsOpen()) {
    ::close(int(handle_));  // closing drops the lock with the handle
    handle_ = -1;
  }
}

}  // namespace quillock::platform
