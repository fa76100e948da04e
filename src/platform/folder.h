#pragma once
// A folder held open, and what a job does in it: list it, look at a name,
// open a file or a sub-folder, rename, exchange and remove names. Every
// operation names an entry of this folder, never a longer path, so a folder
// on the way that is renamed or swapped for a link meanwhile cannot lead a
// job anywhere else: on Linux the operations run relative to the folder's
// descriptor; on Windows the folder is held without delete sharing, so its
// path keeps naming it for as long as it is held.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/file.h"
#include "platform/filesystem.h"

namespace quillock::platform {

struct FolderEntry {
  std::filesystem::path name;
  EntryKind kind = EntryKind::Missing;
};

// Whether the last step of a folder's path may be a link: a folder the user
// named through a link of theirs is theirs to open; one met inside a walk is not.
enum class LastStep { Follow, NoFollow };

class Folder {
 public:
  // Null, with the reason in error, when path is no folder or cannot be opened.
  static std::unique_ptr<Folder> Open(const std::filesystem::path& path, LastStep last, std::error_code& error);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Where the folder was when it was opened; for messages only.
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path PathOf(const std::filesystem::path& name) const { return path_ / name; }
  // The folder's own device and number (and the rest of its identity).
  std::optional<FileIdentity> Identity() const;

  // The entries, "." and ".." left out, in name order; each one's kind
  // without following a link. False, with the reason, when the folder
  // cannot be read; an entry that cannot be looked at is Unusable.
  bool List(std::vector<FolderEntry>& entries, std::error_code& error) const;
  EntryKind KindOf(const std::filesystem::path& name, std::error_code& error) const;
  std::optional<FileIdentity> IdentityOf(const std::filesystem::path& name) const;

  // A sub-folder, never through a link.
  std::unique_ptr<Folder> OpenFolder(const std::filesystem::path& name, std::error_code& error) const;
  // A file of this folder, with the rules of File::Open.
  std::unique_ptr<File> OpenFile(const std::filesystem::path& name, Access access, Share share,
                                 Disposition disposition, std::error_code& error) const;

  // Without replace a taken name fails with file_exists.
  bool Rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace,
              std::error_code& error) const;
  // Swaps what two names hold in one step; operation_not_supported where the
  // file system (or the system) has no such step.
  bool Exchange(const std::filesystem::path& first, const std::filesystem::path& second,
                std::error_code& error) const;
  // Removes a name that is not a folder (a link goes, not what it points
  // to), and its line in the hidden list.
  bool RemoveFile(const std::filesystem::path& name, std::error_code& error) const;
  // Removes a sub-folder that is empty; directory_not_empty otherwise.
  bool RemoveFolder(const std::filesystem::path& name, std::error_code& error) const;
  // Makes renames and removals in the folder durable.
  bool Sync() const;

  // Hidden: the name's line in the folder's ".hidden" list on Linux, the
  // file's own attribute on Windows.
  bool IsHidden(const std::filesystem::path& name) const;
  bool SetHidden(const std::filesystem::path& name, bool hidden) const;
  bool SetLastWriteTime(const std::filesystem::path& name, std::int64_t ms) const;
  // Windows sets it; Linux cannot set a birth time: false.
  bool SetCreationTime(const std::filesystem::path& name, std::int64_t ms) const;

 private:
  friend class File;
  using Handle = std::intptr_t;
  Folder(Handle handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
  Handle handle_;
  std::filesystem::path path_;
};

}  // namespace quillock::platform
