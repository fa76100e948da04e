#pragma once
// A job's output, written under a fresh temporary name in the folder where
// it will live and given its final name only once it is complete and on the
// disk. So nothing existing is ever truncated or written through, a link
// planted at the final name is never followed, and a crash leaves at most a
// stray temporary file beside the user's untouched files.
//
// While it is written the file is private (mode 0600 on Linux) and held
// under an exclusive lock, so that a clean-up can tell a running job's
// output from one an interrupted job left; both last until it has its name.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/file.h"
#include "platform/folder.h"

namespace quillock::platform {

class StagedFile {
 public:
  // Creates the temporary file in folder, which must outlive it:
  // exclusively, under a name no file had, without following a link. Null,
  // with the reason in error, when the folder refuses it.
  static std::unique_ptr<StagedFile> Create(const Folder& folder, std::error_code& error);
  // The same in the folder at that path, held open for the file's lifetime.
  static std::unique_ptr<StagedFile> Create(const std::filesystem::path& folder, std::error_code& error);
  // Removes the temporary file unless it was committed.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  File& Output() { return *file_; }
  // Its name in its folder: the staging name until a commit names it.
  const std::filesystem::path& CurrentName() const { return current_; }
  std::filesystem::path CurrentPath() const { return folder_.PathOf(current_); }
  bool Staged() const { return staged_; }

  // The permission bits the file takes when it is given its name.
  void SetFinalPermissions(std::uint32_t permissions) { finalPermissions_ = permissions; }
  // Forces the bytes to the disk (once; later calls only answer whether
  // that went well). The file stays open and held.
  bool Sync(std::error_code& error);
  // Syncs, then gives the file a name in its folder. Without replace, a
  // taken name fails with file_exists and the file keeps the name it had;
  // with replace it takes the place of what has that name. The folder is
  // synced after. A file that was given a name can be given another.
  bool Commit(const std::filesystem::path& name, bool replace, std::error_code& error);

  // Takes the place of name only while name is still the very file
  // expected (the same file, size and modification time): on Linux the two
  // names are exchanged in one step, what came out is looked at, and it is
  // removed when it is the expected file, or everything is put back. Where
  // the file system cannot exchange (and on Windows) name is checked and
  // replaced right after. The expected file's bytes are not otherwise kept.
  enum class Replacement {
    Done,         // the file has name; the expected file is gone
    NotExpected,  // name holds another file: nothing changed
    Missing,      // nothing has name any more: nothing changed
    Failed,       // the system refused; error says why, nothing changed
  };
  Replacement ReplaceChecked(const std::filesystem::path& name, const FileIdentity& expected, std::error_code& error);

  // Removes the temporary file now.
  void Discard();
  // Leaves the file where it is, under the name it has.
  void Keep() { staged_ = false; }

 private:
  StagedFile(const Folder& folder, std::unique_ptr<File> file, std::filesystem::path name)
      : folder_(folder), file_(std::move(file)), current_(std::move(name)) {}
  bool Finish(std::error_code& error);
  void Named(const std::filesystem::path& name);
  Replacement Exchanged(const std::filesystem::path& name, const FileIdentity& expected, std::error_code& error);
  Replacement CheckedThenRenamed(const std::filesystem::path& name, const FileIdentity& expected,
                                 std::error_code& error);

  std::unique_ptr<Folder> ownFolder_;  // when created by the folder's path
  const Folder& folder_;
  std::unique_ptr<File> file_;
  std::filesystem::path current_;
  std::optional<std::uint32_t> finalPermissions_;
  bool staged_ = true;
  bool synced_ = false;
  bool finished_ = false;
};

// The name every staged file has while it is written: ".quillock-" and 16
// hexadecimal digits, ".tmp". Short and fixed, so that a source whose own
// name is near the system's limit can still be staged beside it.
bool IsStagingName(const std::filesystem::path& name);

// What became of a staging file a clean-up met.
enum class StaleStaging {
  Removed,  // nothing held it: an interrupted job left it, and it is gone
  Held,     // a running job is writing it: left alone
  Failed,   // could not be removed; error says why
};
// Removes the staging file name in folder unless a running job holds it.
StaleStaging RemoveIfStale(const Folder& folder, const std::filesystem::path& name, std::error_code& error);
// Whether a running job holds the staging file name in folder.
bool HeldByAJob(const Folder& folder, const std::filesystem::path& name);

}  // namespace quillock::platform
