#pragma once
// A disk that fills up, for one scope of a test: the process may not grow a
// file beyond the limit, so a write past it fails as on a full device
// (EFBIG), with no mount and no privilege needed. Windows has no such
// limit: tests that need it are Linux-only and skip there.

#include <cstdint>

#ifdef _WIN32
namespace quillock::testing {
inline constexpr bool kFileSizeLimitWorks = false;
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t) {}
};
}  // namespace quillock::testing
#else
#include <signal.h>
#include <sys/resource.h>

namespace quillock::testing {
inline constexpr bool kFileSizeLimitWorks = true;

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
    struct rlimit limit = saved_;
    limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit saved_ {};
  sighandler_t previous_ = SIG_DFL;
};

}  // namespace quillock::testing
#endif
