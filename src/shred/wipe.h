#pragma once
// The three-pass wipe: overwrite a file in place with a pseudo-random
// pattern, its complement and a second pattern, then rename and delete it.
//
// What it reaches: the blocks the file occupies now, on a disk that writes in
// place. What it cannot reach: copies the device or the file system keep
// elsewhere (an SSD's wear levelling, copy-on-write and journaling file
// systems, snapshots, backups). Encrypting a file that was never stored in
// plain text is the only sure protection.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/file.h"
#include "platform/folder.h"

namespace quillock {

// Where a wipe reports, and whom it asks whether to stop. The shred window
// shows a pass label and a bar in kilobytes; the jobs show the pass on their
// file bar; the command line on its progress line.
class WipeDisplay {
 public:
  virtual ~WipeDisplay() = default;
  // A pass begins (1, 2, 3).
  virtual void PassStarted(int pass) = 0;
  // The pass's bar restarts for a file of fileSize bytes.
  virtual void PassReset(int pass, std::uint64_t fileSize) = 0;
  // Every 30 full chunks (480 KiB): kilobytes written in this pass so far;
  // the file's name in UTF-8.
  virtual void PassProgress(int pass, std::uint64_t kilobytesWritten,
                            const std::string& fileName) = 0;
  // The last, partial chunk of a pass was written: the bar to its maximum.
  virtual void PassFinished() = 0;
  // Asked after every full chunk: true stops the wipe there, and the file
  // keeps its name with the passes written so far.
  virtual bool CancelRequested() = 0;
};

// Why a wipe did not finish: the step that failed ("a pass could not be
// written") and the system's reason, when there is one. A reason of
// device_or_resource_busy means another process has the file open.
class WipeFailed : public std::runtime_error {
 public:
  WipeFailed(const std::string& step, std::error_code reason)
      : std::runtime_error(reason ? step + ": " + reason.message() : step), reason_(reason) {}
  std::error_code Reason() const { return reason_; }

 private:
  std::error_code reason_;
};

// The file a wipe works on: a name in a folder held open. A file the caller
// examined and holds open itself is given with its identity: the wipe opens
// it beside the caller's hold and goes on only when it is that very file.
// Without one, the wipe takes the file only when no other process has it
// open (the in-use test): a writer's later bytes would escape the wipe.
struct WipeTarget {
  const platform::Folder& folder;
  std::filesystem::path name;
  std::optional<platform::FileIdentity> held;
};

// What a wipe left.
struct WipeResult {
  // Stopped by a cancel request: the file keeps its name, partly overwritten.
  bool cancelled = false;
  // The file as its last pass left it (its size, its new modification time).
  platform::FileIdentity after;
};

// Wipes the file, then renames it to a random name and deletes it (unless
// cancelled). Raises WipeFailed when the file cannot be opened for writing
// (it is then left as it was), when it is not the file the caller held,
// when a pass cannot be written in full or reach the disk (the wipe stops
// there), or when the wiped file cannot be deleted. Only a regular file is wiped, never through
// a symbolic link; a read-only one is made writable through its own handle.
WipeResult WipeFile(const WipeTarget& target, WipeDisplay& display);

// The three passes alone, each checked and flushed, leaving the file in
// place under its name: for a job that then gives the name to the file's
// encrypted or decrypted form. Raises as WipeFile does.
WipeResult WipeContents(const WipeTarget& target, WipeDisplay& display);

// What follows the passes: the file goes under a random name in its
// folder, then goes. With target.held, only while the name is still that
// file. Raises WipeFailed when it cannot be deleted.
void RemoveWipedFile(const WipeTarget& target);

// The same for a file named by its path (its folder is opened for the wipe).
WipeResult WipeFile(const std::filesystem::path& path, WipeDisplay& display);

// The shred window's entry for one file: true when the wipe ended normally
// (also on a cancel request), false when it failed; reason then says why.
bool ShredFile(const std::filesystem::path& path, WipeDisplay& display);
bool ShredFile(const std::filesystem::path& path, WipeDisplay& display, std::string& reason);

}  // namespace quillock
