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

[[noreturn]] void Fail(const std::error_code& error, const std::string& what,
                       const std::filesystem::path& path) {
  throw std::system_error(error ? error : std::make_error_code(std::errc::io_error),
                          what + " \"" + path.string() + "\"");
}

// A pass counts only when every byte was written and reached the disk:
// otherwise the next pass, and the delete, would hide that it did not.
void CheckPass(platform::File& file, const std::filesystem::path& path) {
  if (file.WriteFailed() || !file.Flush()) Fail(file.LastError(), "Cannot wipe", path);
}

// One pass over the bytes the file holds now; false when Cancel stopped it.
// A write that falls short ends the pass; CheckPass then reports it.
bool WritePass(platform::File& file, const Pattern& pattern, int pass, WipeDisplay& display,
               const std::string& fileName) {
  if (!file.Seek(0)) throw std::system_error(std::make_error_code(std::errc::io_error), "Cannot wipe");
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
    if (file.Write(pattern.data(), kPatternSize) != kPatternSize) return true;
    remaining -= kPatternSize;
    if (CancelNoticed(display)) return false;
    kilobytes += kPatternSize / 1024;
    if (++chunks == kChunksPerUpdate) {
      chunks = 0;
      display.PassProgress(pass, kilobytes, fileName);
    }
  }
  return true;
}

// The wiped file goes under a new name in its folder, then goes; a folder
// that refuses both leaves the file, and that is a failure to report.
void RenameAndDelete(const std::filesystem::path& path, PatternRandom& random) {
  const std::uint64_t number = std::uint64_t(random.Between(1000, 9000)) + platform::TickCount();
  std::filesystem::path target = path.parent_path() / std::to_string(number);
  target += path.extension();
  if (!platform::RenameFile(path, target)) target = path;
  if (!platform::DeleteFile(target))
    Fail(std::error_code(errno, std::generic_category()), "Cannot delete the wiped file", target);
}


// The passes; false when the shred window's Cancel stopped them.
bool WipePasses(const std::filesystem::path& path, WipeDisplay& display,
                const std::optional<platform::FileIdentity>& expected, PatternRandom& random) {
  std::error_code error;
  // Share::All takes no lock: a job that examined the file holds it
  // locked while it wipes it, and the identity check below stands in.
  auto file = platform::File::Open(path, platform::Access::ReadWrite, expected ? platform::Share::All : platform::Share::ReadWrite,
                                   platform::Disposition::OpenExisting, error);
  if (!file) throw std::system_error(error, "Cannot open \"" + path.string() + "\" to shred it");
  const auto identity = file->Identity();
  if (expected && (!identity || !identity->SameFile(*expected)))
    Fail(std::make_error_code(std::errc::resource_unavailable_try_again),
         "The file changed during the job:", path);

  static thread_local Pattern patterns[3];
  FillPatterns(random, patterns[0], patterns[1], patterns[2]);

  const std::string fileName = path.filename().string();
  for (int pass = 1; pass <= 3; ++pass) {
    display.PassStarted(pass);
    const bool whole = WritePass(*file, patterns[pass - 1], pass, display, fileName);
    CheckPass(*file, path);
    if (!whole) break;
  }
  file->Close();
  return !CancelNoticed(display);
}

PatternRandom SeededRandom() {
  const std::uint64_t counter = platform::PerformanceCounter();
  return PatternRandom(std::uint32_t(counter ? counter : platform::TickCount()));
}

}  // namespace

void WipeContents(const std::filesystem::path& path, WipeDisplay& display,
                  const std::optional<platform::FileIdentity>& expected) {
  PatternRandom random = SeededRandom();
  WipePasses(path, display, expected, random);
}

void WipeFile(const std::filesystem::path& path, WipeDisplay& display,
              const std::optional<platform::FileIdentity>& expected) {
  PatternRandom random = SeededRandom();
  if (WipePasses(path, display, expected, random)) RenameAndDelete(path, random);
}

bool ShredFile(const std::filesystem::path& path, WipeDisplay& display, std::string& reason) {
  platform::SetArchiveOnly(path);
  try {
    WipeFile(path, display);
    return true;
  } catch (const std::exception& e) {
    reason = e.what();
    return false;
  }
}

bool ShredFile(const std::filesystem::path& path, WipeDisplay& display) {
  std::string reason;
  return ShredFile(path, display, reason);
}

}  // namespace quillock
