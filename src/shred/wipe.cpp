#include "shred/wipe.h"

#include <array>
#include <string>
#include <system_error>

#include "platform/file.h"
#include "platform/filesystem.h"

namespace quillock {

std::atomic<bool> ShredCancelRequested{false};

namespace {

constexpr std::size_t kPatternSize = 16384;
constexpr int kChunksPerUpdate = 30;

// The wipe's pseudo-random source: a 32-bit linear congruential generator;
// a draw below n is the high half of seed * n, so 255 is never drawn for a byte.
class PatternRandom {
 public:
  explicit PatternRandom(std::uint32_t seed) : seed_(seed) {}
  std::uint32_t Below(std::uint32_t n) {
    seed_ = seed_ * 134775813u + 1u;
    return std::uint32_t((std::uint64_t(seed_) * n) >> 32);
  }
  std::uint32_t Between(std::uint32_t low, std::uint32_t high) { return low + Below(high - low); }

 private:
  std::uint32_t seed_;
};

using Pattern = std::array<std::uint8_t, kPatternSize>;

void FillPatterns(PatternRandom& random, Pattern& first, Pattern& complement, Pattern& third) {
  for (std::size_t i = 0; i < kPatternSize; ++i) {
    first[i] = std::uint8_t(random.Between(0, 255));
    complement[i] = std::uint8_t(255 - first[i]);
    third[i] = std::uint8_t(random.Between(0, 255));
  }
}

bool CancelNoticed(const WipeDisplay& display) {
  return display.HonoursCancel() && ShredCancelRequested.load();
}

// One pass over the bytes the file holds now; false when Cancel stopped it.
bool WritePass(platform::File& file, const Pattern& pattern, int pass, WipeDisplay& display,
               const std::string& fileName) {
  file.Seek(0);
  std::uint64_t remaining = file.Size();
  display.PassReset(pass, remaining);
  std::uint64_t kilobytes = 0;
  int chunks = 0;
  while (remaining > 0) {
    if (remaining < kPatternSize) {
      file.Write(pattern.data(), std::size_t(remaining));
      remaining = 0;
      display.PassFinished();
      break;
    }
    file.Write(pattern.data(), kPatternSize);
    remaining -= kPatternSize;
    if (CancelNoticed(display)) return false;
    display.ProcessEvents();
    kilobytes += kPatternSize / 1024;
    if (++chunks == kChunksPerUpdate) {
      chunks = 0;
      display.PassProgress(pass, kilobytes, fileName);
    }
  }
  return true;
}

}  // namespace

void WipeFile(const std::filesystem::path& path, WipeDisplay& display) {
  std::error_code error;
  auto file = platform::File::Open(path, platform::Access::ReadWrite, platform::Share::ReadWrite,
                                   platform::Disposition::OpenExisting, error);
  if (!file) throw std::system_error(error, "Cannot open \"" + path.string() + "\" to shred it");

  const std::uint64_t counter = platform::PerformanceCounter();
  PatternRandom random(std::uint32_t(counter ? counter : platform::TickCount()));
  static thread_local Pattern patterns[3];
  FillPatterns(random, patterns[0], patterns[1], patterns[2]);

  const std::string fileName = path.filename().string();
  for (int pass = 1; pass <= 3; ++pass) {
    display.PassStarted(pass);
    display.ProcessEvents();
    if (!WritePass(*file, patterns[pass - 1], pass, display, fileName)) break;
  }
  file->Flush();
  file->Close();
  if (CancelNoticed(display)) return;

  const std::uint64_t number = std::uint64_t(random.Between(1000, 9000)) + platform::TickCount();
  std::filesystem::path target = path.parent_path() / (std::to_string(number) + path.extension().string());
  if (!platform::RenameFile(path, target)) target = path;
  platform::DeleteFile(target);
}

bool ShredFile(const std::filesystem::path& path, WipeDisplay& display) {
  platform::SetArchiveOnly(path);
  try {
    WipeFile(path, display);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace quillock
