/*
 * Implements File on a POSIX descriptor. Open turns the access and disposition into open flags and
 * the share mode into an advisory lock, and hands out a File only once the lock is held. Read and
 * Write repeat partial transfers and return the bytes done, so a short count is the sign of end of
 * file or an error. After Close, fd_ is -1 and the other operations transfer nothing or report
 * failure, rather than use a number the system may have given to another file.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quillock::platform {
namespace {

int OpenFlags(Access access, Disposition disposition) {
  // Programs started by exec do not inherit the descriptor, and so cannot keep its lock alive.
  int flags = O_CLOEXEC;
  switch (access) {
    case Access::Read: flags |= O_RDONLY; break;
    case Access::Write: flags |= O_WRONLY; break;
    case Access::ReadWrite: flags |= O_RDWR; break;
  }
  if (disposition == Disposition::CreateAlways) flags |= O_CREAT | O_TRUNC;
  return flags;
}

}  // namespace

std::unique_ptr<File> File::Open(const std::filesystem::path& path, Access access, Share share,
                                 Disposition disposition, std::error_code& error) {
  error.clear();
  // Opening a pipe or socket would wait for a peer; they are no files to encrypt.
  struct stat before {};
  // A failed stat is no error yet: the file may be about to be created, and otherwise open reports
  // the reason.
  if (::stat(path.c_str(), &before) == 0 && (S_ISFIFO(before.st_mode) || S_ISSOCK(before.st_mode))) {
    error = std::make_error_code(std::errc::invalid_argument);
    return nullptr;
  }
  int fd = ::open(path.c_str(), OpenFlags(access, disposition), 0666);
  if (fd < 0) {
    error.assign(errno, std::generic_category());
    return nullptr;
  }
  struct stat info {};
  // A folder can be opened for reading, so it is caught here.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    error = std::make_error_code(std::errc::is_a_directory);
    return nullptr;
  }
  // A handle that shares nothing excludes every other; the others exclude only it.
  const int lock = (share == Share::None ? LOCK_EX : LOCK_SH) | LOCK_NB;
  // LOCK_NB makes a conflict fail at once instead of waiting. The lock belongs to this open, so a
  // second open in the same process conflicts too.
  if (::flock(fd, lock) != 0) {
    error = std::make_error_code(std::errc::device_or_resource_busy);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<File>(new File(fd));
}

File::~File() { Close(); }

std::size_t File::Read(void* buffer, std::size_t count) {
  auto* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (fd_ >= 0 && done < count) {
    const ssize_t n = ::read(fd_, p + done, count - done);
    if (n > 0) {
      done += std::size_t(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return done;
}

std::size_t File::Write(const void* buffer, std::size_t count) {
  auto* p = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (fd_ >= 0 && done < count) {
    const ssize_t n = ::write(fd_, p + done, count - done);
    if (n > 0) {
      done += std::size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  // Nothing here resets the flag, so one check after the last write covers them all. If 6 of 10
  // bytes fit, 6 is returned and counted, and the flag is set.
  if (done < count) writeFailed_ = true;
  bytesWritten_ += done;
  return done;
}

bool File::Seek(std::uint64_t offset) {
  return fd_ >= 0 && ::lseek(fd_, off_t(offset), SEEK_SET) == off_t(offset);
}

std::uint64_t File::Size() const {
  struct stat info {};
  // 0 can mean an empty file, a closed one or a failed query.
  return fd_ >= 0 && ::fstat(fd_, &info) == 0 ? std::uint64_t(info.st_size) : 0;
}

bool File::Flush() { return fd_ >= 0 && ::fsync(fd_) == 0; }

void File::Close() {
  // The test makes a second call harmless, such as the destructor's after an explicit Close.
  if (fd_ >= 0) {
    ::close(fd_);  // closing drops the lock with the handle
    fd_ = -1;
  }
}

}  // namespace quillock::platform
