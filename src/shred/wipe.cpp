#include "shred/wipe.h"

#include <array>
#include <memory>
#include <string>
#include <system_error>

#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/text_path.h"

namespace quillock {
namespace {

using platform::Access;
using platform::Disposition;
using platform::File;
using platform::Share;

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

PatternRandom SeededRandom() {
  const std::uint64_t counter = platform::PerformanceCounter();
  return PatternRandom(std::uint32_t(counter ? counter : platform::TickCount()));
}

[[noreturn]] void Fail(const std::error_code& error, const char* step) {
  throw WipeFailed(step, error ? error : std::make_error_code(std::errc::io_error));
}

[[noreturn]] void FailChanged() { throw WipeFailed("the file changed during the job", {}); }

// ---- opening the file -----------------------------------------------------------

std::unique_ptr<File> OpenForWriting(const WipeTarget& target, Share share, std::error_code& error) {
  return target.folder.OpenFile(target.name, Access::ReadWrite, share, Disposition::OpenExisting, error);
}

// A read-only file is made writable through a handle of its own, never by
// name: a name swapped for a link meanwhile cannot lend the change to what
// the link points to. The writable open that follows must find that file.
std::unique_ptr<File> OpenReadOnlyForWriting(const WipeTarget& target, Share share, std::error_code& error) {
  std::error_code ignored;
  auto reader = target.folder.OpenFile(target.name, Access::Read, Share::All, Disposition::OpenExisting, ignored);
  const auto before = reader ? reader->Identity() : std::nullopt;
  if (!before || !reader->SetPermissions(before->permissions | 0200)) return nullptr;
  reader->Close();
  auto file = OpenForWriting(target, share, error);
  const auto now = file ? file->Identity() : std::nullopt;
  if (file && !(now && now->SameFile(*before))) {
    error = std::make_error_code(std::errc::resource_unavailable_try_again);
    return nullptr;
  }
  return file;
}

// The caller's own held file is shared with; any other is the in-use test
// as an open, and is held against every other handle while it is wiped.
std::unique_ptr<File> OpenTarget(const WipeTarget& target) {
  const Share share = target.held ? Share::All : Share::None;
  std::error_code error;
  auto file = OpenForWriting(target, share, error);
  if (!file && error == std::errc::permission_denied) {
    std::error_code again;
    file = OpenReadOnlyForWriting(target, share, again);
    if (!file && again) error = again;
  }
  if (!file) Fail(error, "it cannot be opened for writing");
  const auto identity = file->Identity();
  if (target.held && (!identity || !identity->SameFile(*target.held))) FailChanged();
  return file;
}

// ---- the passes -------------------------------------------------------------------

// A pass counts only when every byte was written and reached the disk:
// otherwise the next pass, and the delete, would hide that it did not.
void CheckPass(File& file) {
  if (file.WriteFailed() || !file.Flush()) Fail(file.LastError(), "a pass could not be written");
}

// One pass over the bytes the file holds now; false when a cancel stopped it.
// A write that falls short ends the pass; CheckPass then reports it.
bool WritePass(File& file, const Pattern& pattern, int pass, WipeDisplay& display, const std::string& fileName) {
  if (!file.Seek(0)) Fail(file.LastError(), "a pass could not be written");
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
    if (display.CancelRequested()) return false;
    kilobytes += kPatternSize / 1024;
    if (++chunks == kChunksPerUpdate) {
      chunks = 0;
      display.PassProgress(pass, kilobytes, fileName);
    }
  }
  return true;
}

WipeResult WipePasses(const WipeTarget& target, WipeDisplay& display, PatternRandom& random) {
  auto file = OpenTarget(target);
  static thread_local Pattern patterns[3];
  FillPatterns(random, patterns[0], patterns[1], patterns[2]);

  WipeResult result;
  const std::string fileName = platform::Utf8Of(target.name);
  for (int pass = 1; pass <= 3 && !result.cancelled; ++pass) {
    display.PassStarted(pass);
    result.cancelled = !WritePass(*file, patterns[pass - 1], pass, display, fileName);
    CheckPass(*file);
  }
  result.after = file->Identity().value_or(platform::FileIdentity{});
  return result;
}

void CheckStillTheFile(const WipeTarget& target, const std::filesystem::path& name) {
  const auto now = target.folder.IdentityOf(name);
  if (target.held && !(now && now->SameFile(*target.held))) FailChanged();
}

// The wiped file goes under a new name in its folder, then goes; a folder
// that refuses both leaves the file, and that is a failure to report.
void RenameAndDelete(const WipeTarget& target, PatternRandom& random) {
  CheckStillTheFile(target, target.name);
  const std::uint64_t number = std::uint64_t(random.Between(1000, 9000)) + platform::TickCount();
  std::filesystem::path renamed = std::to_string(number);
  renamed += target.name.extension();
  std::error_code error;
  if (!target.folder.Rename(target.name, renamed, false, error)) renamed = target.name;
  try {
    CheckStillTheFile(target, renamed);
  } catch (const WipeFailed&) {
    // What was moved is another file, put at the name meanwhile: it goes back.
    if (renamed != target.name) target.folder.Rename(renamed, target.name, false, error);
    throw;
  }
  if (!target.folder.RemoveFile(renamed, error)) Fail(error, "the wiped file cannot be deleted");
}

}  // namespace

void RemoveWipedFile(const WipeTarget& target) {
  PatternRandom random = SeededRandom();
  RenameAndDelete(target, random);
}

WipeResult WipeContents(const WipeTarget& target, WipeDisplay& display) {
  PatternRandom random = SeededRandom();
  return WipePasses(target, display, random);
}

WipeResult WipeFile(const WipeTarget& target, WipeDisplay& display) {
  PatternRandom random = SeededRandom();
  const WipeResult result = WipePasses(target, display, random);
  if (!result.cancelled) RenameAndDelete(target, random);
  return result;
}

WipeResult WipeFile(const std::filesystem::path& path, WipeDisplay& display) {
  std::error_code error;
  const auto folder = platform::Folder::Open(path.parent_path(), platform::LastStep::Follow, error);
  if (!folder) Fail(error, "its folder cannot be opened");
  return WipeFile(WipeTarget{*folder, path.filename(), std::nullopt}, display);
}

bool ShredFile(const std::filesystem::path& path, WipeDisplay& display, std::string& reason) {
  try {
    WipeFile(path, display);
    return true;
  } catch (const WipeFailed& e) {
    reason = e.what();
    return false;
  }
}

bool ShredFile(const std::filesystem::path& path, WipeDisplay& display) {
  std::string reason;
  return ShredFile(path, display, reason);
}

}  // namespace quillock
