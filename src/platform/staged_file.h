#pragma once
// A job's output, written under a fresh temporary name in the folder where
// it will live and given its final name only once it is complete and on the
// disk. So nothing existing is ever truncated or written through, a link
// planted at the final name is never followed, and a crash leaves at most a
// stray temporary file beside the user's untouched files.

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/file.h"

namespace quillock::platform {

class StagedFile {
 public:
  // Creates the temporary file in folder: exclusively, under a name no file
  // had, without following a link. Null, with the reason in error, when the
  // folder refuses it.
  static std::unique_ptr<StagedFile> Create(const std::filesystem::path& folder, std::error_code& error);
  // Removes the temporary file unless it was committed.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  File& Output() { return *file_; }
  const std::filesystem::path& TemporaryPath() const { return temporary_; }
  // Where the file is now: its staging name until a commit names it.
  const std::filesystem::path& CurrentPath() const { return current_; }

  // Forces the bytes to the disk and closes the file (once; later calls
  // only answer whether that went well).
  bool Sync(std::error_code& error);
  // Syncs, then gives the file a name. Without replace, a taken name fails
  // with file_exists and the file keeps the name it had; with replace it
  // takes the place of what has that name (the job's own source, or a file
  // the user chose to replace). The folder is synced after. A file that was
  // given a name can be given another the same way.
  bool Commit(const std::filesystem::path& finalPath, bool replace, std::error_code& error);
  // Removes the temporary file now.
  void Discard();
  // Leaves the temporary file where it is, under its staging name: for an
  // output that is the only copy left of the user's bytes.
  void Keep() { staged_ = false; }

 private:
  StagedFile(std::unique_ptr<File> file, std::filesystem::path temporary)
      : file_(std::move(file)), temporary_(temporary), current_(std::move(temporary)) {}
  std::unique_ptr<File> file_;
  std::filesystem::path temporary_;
  std::filesystem::path current_;
  bool staged_ = true;
  bool synced_ = false;
};

// The name every staged file has while it is written: ".quillock-" and 16
// hexadecimal digits, ".tmp". Short and fixed, so that a source whose own
// name is near the system's limit can still be staged beside it.
bool IsStagingName(const std::filesystem::path& name);

}  // namespace quillock::platform
