/*
 * Turns stat and statx results into the file layer's identity, times and entry kind, and writes a
 * millisecond modification time back to a name.
 */
#include "posix_support.h"

#include <ctime>

namespace quillock::platform::posix {
namespace {

std::int64_t ToMs(const struct statx_timestamp& t) { return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

}  // namespace

FileIdentity IdentityFromStat(const struct stat& info) {
  FileIdentity identity;
  identity.device = std::uint64_t(info.st_dev);
  identity.number = std::uint64_t(info.st_ino);
  identity.size = std::uint64_t(info.st_size);
  identity.modifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  identity.links = std::uint64_t(info.st_nlink);
  // Keeps the read, write and execute bits only; set-user-ID, set-group-ID and sticky are dropped.
  identity.permissions = std::uint32_t(info.st_mode & 0777);
  return identity;
}

FileTimes TimesFromStatx(const struct statx& info) {
  FileTimes times;
  times.lastWriteMs = ToMs(info.stx_mtime);
  // Where the file system reports no creation time, the mask lacks this bit and creationMs keeps
  // its default.
  if (info.stx_mask & STATX_BTIME) times.creationMs = ToMs(info.stx_btime);
  return times;
}

EntryKind KindFromMode(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

bool SetLastWriteTimeAt(int folder, const char* name, std::int64_t ms) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time_t(ms / 1000);
  times[1].tv_nsec = long(ms % 1000) * 1000000;
  // Division truncates toward zero, so a time before 1970 can leave negative nanoseconds, which
  // utimensat refuses: -1500 ms gives -1 s and -500000000 ns, corrected to -2 s and 500000000 ns.
  if (times[1].tv_nsec < 0) {
    times[1].tv_sec -= 1;
    times[1].tv_nsec += 1000000000;
  }
  return ::utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace quillock::platform::posix
