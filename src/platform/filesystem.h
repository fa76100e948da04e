#pragma once
// File attributes, times, existence tests, renames and deletes, tick counts.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace quillock::platform {

// On Windows both are the file's own attributes. On Linux read-only is the
// owner's missing write bit and hidden is the name's entry in the folder's
// ".hidden" list (the convention the file managers honour).
struct FileAttributes {
  bool readOnly = false;
  bool hidden = false;
};

std::optional<FileAttributes> GetAttributes(const std::filesystem::path& path);
bool SetAttributes(const std::filesystem::path& path, const FileAttributes& attributes);
// The reset the in-use test and the shred make: clears read-only and hidden
// (on Windows: only the archive attribute is left).
bool SetArchiveOnly(const std::filesystem::path& path);
bool SetHidden(const std::filesystem::path& path, bool hidden);

// Times in milliseconds since 1970-01-01 UTC; creation is absent where the
// file system does not record it.
struct FileTimes {
  std::int64_t lastWriteMs = 0;
  std::optional<std::int64_t> creationMs;
};

// Raises std::system_error when the file cannot be looked up.
FileTimes ReadFileTimes(const std::filesystem::path& path);
bool SetLastWriteTime(const std::filesystem::path& path, std::int64_t ms);
// Windows sets it; Linux cannot set a birth time: false.
bool SetCreationTime(const std::filesystem::path& path, std::int64_t ms);

bool FileExists(const std::filesystem::path& path);       // a regular file, not a folder
bool DirectoryExists(const std::filesystem::path& path);
// Fails when the target exists, as a Windows rename does.
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);
// Gives from the name to, taking the place of a file that has it, in one
// step and written through to the disk.
bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& error);
bool DeleteFile(const std::filesystem::path& path);
// Makes a completed rename or create durable: fsync of the folder that holds path.
bool SyncParentDirectory(const std::filesystem::path& path);

// True when the file can be opened with nobody else holding it: no other
// open handle (a write lease) and no lock (a flock probe).
bool CanOpenExclusively(const std::filesystem::path& path);

// What a name is, without following a link. Unusable: the name cannot be
// looked up at all (too long for the folder, a part that is no folder), with
// the reason in error.
enum class EntryKind { Missing, File, Folder, Link, Other, Unusable };
EntryKind KindOf(const std::filesystem::path& path);
EntryKind KindOf(const std::filesystem::path& path, std::error_code& error);

// A write past the process's file size limit (ulimit -f) then fails with
// EFBIG, "File too large", for that file, instead of ending the process.
void IgnoreFileSizeLimitSignal();

std::uint64_t TickCount();           // milliseconds, monotonic
std::uint64_t PerformanceCounter();  // high-resolution, monotonic

}  // namespace quillock::platform
