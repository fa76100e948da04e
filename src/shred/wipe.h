#pragma once
// The three-pass wipe: overwrite a file in place with a pseudo-random
// pattern, its complement and a second pattern, then rename and delete it.
//
// What it reaches: the blocks the file occupies now, on a disk that writes in
// place. What it cannot reach: copies the device or the file system keep
// elsewhere (an SSD's wear levelling, copy-on-write and journaling file
// systems, snapshots, backups). Encrypting a file that was never stored in
// plain text is the only sure protection.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file.h"

namespace quillock {

// Where a wipe reports. The shred window shows a pass label and a bar in
// kilobytes and honours Cancel; the jobs show the pass on their file bar.
class WipeDisplay {
 public:
  virtual ~WipeDisplay() = default;
  // True for the shred window's display: only it reads ShredCancelRequested.
  virtual bool HonoursCancel() const = 0;
  // A pass begins (1, 2, 3).
  virtual void PassStarted(int pass) = 0;
  // The pass's bar restarts for a file of fileSize bytes.
  virtual void PassReset(int pass, std::uint64_t fileSize) = 0;
  // Every 30 full chunks (480 KiB): kilobytes written in this pass so far.
  virtual void PassProgress(int pass, std::uint64_t kilobytesWritten,
                            const std::string& fileName) = 0;
  // The last, partial chunk of a pass was written: the bar to its maximum.
  virtual void PassFinished() = 0;
};

// Set by the shred window's Cancel button, cleared when a Shred command starts.
extern std::atomic<bool> ShredCancelRequested;

// Wipes, renames and deletes the file. Raises std::system_error, with the
// system's reason, when the file cannot be opened for writing (the file is
// then left as it was), when a pass cannot be written in full or reach the
// disk (the wipe stops there), or when the wiped file cannot be deleted.
// Only a regular file is wiped, never through a symbolic link; with
// expected, only the very file that the caller examined.
void WipeFile(const std::filesystem::path& path, WipeDisplay& display,
              const std::optional<platform::FileIdentity>& expected = std::nullopt);

// The three passes alone, each checked and flushed, leaving the file in
// place: for a job that then gives the name to the file's encrypted or
// decrypted form in one step. Raises as WipeFile does.
void WipeContents(const std::filesystem::path& path, WipeDisplay& display,
                  const std::optional<platform::FileIdentity>& expected = std::nullopt);

// The Shred command's entry for one file: resets its attributes and wipes it.
// True when the wipe ended normally (also on a cancel request), false when
// it failed; reason then says why.
bool ShredFile(const std::filesystem::path& path, WipeDisplay& display);
bool ShredFile(const std::filesystem::path& path, WipeDisplay& display, std::string& reason);

}  // namespace quillock
