#pragma once
// Looks through every writable page of the test's own process for a secret
// that should be gone: the heap, every thread's stack, anonymous mappings.
// The secret is given masked (each byte XOR kMask), so that the test's own
// copy of it is never what the scan finds.
//
// Linux only (it reads /proc/self/maps and /proc/self/mem), and not under
// a sanitizer, whose shadow memory is terabytes of reserved address space.

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define QUILLOCK_MEMORY_SCAN 1
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#else
#define QUILLOCK_MEMORY_SCAN 0
#endif

namespace quillock::testing {

inline constexpr std::uint8_t kMask = 0x5A;
inline constexpr bool kMemoryScanWorks = QUILLOCK_MEMORY_SCAN != 0;

using MaskedBytes = std::vector<std::uint8_t>;

#if QUILLOCK_MEMORY_SCAN

namespace detail {

// Whether masked occurs in bytes[0, size).
inline bool HoldsMasked(const std::uint8_t* bytes, std::size_t size, const MaskedBytes& masked) {
  if (masked.empty() || size < masked.size()) return false;
  const std::uint8_t* end = bytes + size - masked.size() + 1;
  for (const std::uint8_t* p = bytes; p < end; ++p) {
    p = static_cast<const std::uint8_t*>(std::memchr(p, masked[0] ^ kMask, std::size_t(end - p)));
    if (!p) return false;
    std::size_t i = 1;
    while (i < masked.size() && (p[i] ^ kMask) == masked[i]) ++i;
    if (i == masked.size()) return true;
  }
  return false;
}

// Memory of the scan's own, taken from the system rather than the heap: an
// allocation from the heap could reuse, and overwrite, the very freed block
// the scan is looking for.
class ScanArea {
 public:
  explicit ScanArea(std::size_t size) : size_(size) {
    void* bytes = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    bytes_ = bytes == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(bytes);
  }
  ~ScanArea() {
    if (!bytes_) return;
    std::memset(bytes_, 0, size_);
    ::munmap(bytes_, size_);
  }
  ScanArea(const ScanArea&) = delete;
  ScanArea& operator=(const ScanArea&) = delete;
  std::uint8_t* bytes() const { return bytes_; }
  std::size_t size() const { return size_; }
  bool Holds(std::uintptr_t address) const {
    const auto start = reinterpret_cast<std::uintptr_t>(bytes_);
    return address >= start && address < start + size_;
  }

 private:
  std::uint8_t* bytes_;
  std::size_t size_;
};

inline std::uintptr_t ParseHex(const char*& p) {
  std::uintptr_t value = 0;
  for (;; ++p) {
    const char c = *p;
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return value;
    value = value * 16 + std::uintptr_t(digit);
  }
}

}  // namespace detail

// True when the unmasked secret is anywhere in the process's writable
// memory. Nothing here allocates from the heap. Pages are read through
// /proc/self/mem, so a mapping that goes away meanwhile (another thread's)
// is skipped instead of faulting.
inline bool ProcessMemoryHolds(const MaskedBytes& masked) {
  constexpr std::size_t kWindow = std::size_t(1) << 20;
  detail::ScanArea maps(std::size_t(8) << 20), window(kWindow + masked.size());
  if (!maps.bytes() || !window.bytes()) return false;
  // The list of mappings, read whole before any is looked at.
  std::size_t listed = 0;
  const int list = ::open("/proc/self/maps", O_RDONLY);
  if (list < 0) return false;
  for (ssize_t got; listed < maps.size() - 1 && (got = ::read(list, maps.bytes() + listed, maps.size() - 1 - listed)) > 0;)
    listed += std::size_t(got);
  ::close(list);
  maps.bytes()[listed] = 0;

  const int mem = ::open("/proc/self/mem", O_RDONLY);
  if (mem < 0) return false;
  bool found = false;
  for (const char* line = reinterpret_cast<const char*>(maps.bytes()); *line && !found;) {
    const char* p = line;
    const std::uintptr_t from = detail::ParseHex(p);
    ++p;  // '-'
    const std::uintptr_t to = detail::ParseHex(p);
    ++p;  // ' '
    const bool writable = p[0] == 'r' && p[1] == 'w';
    line = std::strchr(p, '\n');
    line = line ? line + 1 : p + std::strlen(p);
    if (!writable || maps.Holds(from) || window.Holds(from)) continue;
    // Windows overlap by the secret's length, so one cut in two is found.
    for (std::uintptr_t at = from; at < to && !found;) {
      const std::size_t want = std::size_t(std::min<std::uintptr_t>(window.size(), to - at));
      const ssize_t got = ::pread(mem, window.bytes(), want, off_t(at));
      if (got <= 0) break;
      found = detail::HoldsMasked(window.bytes(), std::size_t(got), masked);
      if (at + std::size_t(got) >= to || std::size_t(got) <= masked.size()) break;
      at += std::size_t(got) - masked.size();
    }
  }
  ::close(mem);
  return found;
}

#else

inline bool ProcessMemoryHolds(const MaskedBytes&) { return false; }

#endif

// The masked form of bytes made one at a time by next(), so that the
// unmasked secret never sits in the test's memory as a whole.
template <class Next>
MaskedBytes MaskedFrom(std::size_t size, Next next) {
  MaskedBytes masked(size);
  for (auto& byte : masked) byte = std::uint8_t(next() ^ kMask);
  return masked;
}

}  // namespace quillock::testing
