/*
 * Carries out the path-based file operations on Windows, where read-only and hidden are bits in
 * one attribute word. Changes to a single mark read that word, alter one bit through WithFlag and
 * write the word back, so the other attributes survive. Deleting and replacing go through
 * EvenIfReadOnly, which repeats the step after removing what stood in its way. Reasons travel in
 * the thread's last error, so it has to be read, or put back, before another system call
 * overwrites it.
 */
#include "platform/filesystem.h"

#include "platform/file.h"
#include "win32/win32_support.h"

namespace quillock::platform {
namespace fs = std::filesystem;
using win32::LongPath;

namespace {

constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

DWORD AttributesOf(const fs::path& path) { return ::GetFileAttributesW(LongPath(path).c_str()); }

bool PutAttributes(const fs::path& path, DWORD attributes) {
  // FILE_ATTRIBUTE_NORMAL is how Windows spells "no attributes", so it stands in when the last bit
  // has been cleared.
  return ::SetFileAttributesW(LongPath(path).c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
}

DWORD WithFlag(DWORD attributes, DWORD flag, bool on) {
  // NORMAL is valid only on its own and has to go before another bit joins it: 0x80 with hidden
  // (0x2) switched on gives 0x2, and switched off again gives 0, which PutAttributes turns back
  // into NORMAL.
  attributes &= ~DWORD(FILE_ATTRIBUTE_NORMAL);
  return on ? (attributes | flag) : (attributes & ~flag);
}

// Windows refuses to delete or replace a read-only file or one that is open,
// where Linux asks only the folder; the mark is taken off, and this
// program's own hold closed, as the user asked for the file to go.
template <typename Step>
bool EvenIfReadOnly(const fs::path& path, Step step) {
  // The step may run up to three times, so it must be repeatable and must leave its reason in the
  // last error when it returns false.
  if (step()) return true;
  DWORD reason = ::GetLastError();
  // The program's own hold on the file gives way, as a lock does on Linux.
  if ((reason == ERROR_ACCESS_DENIED || reason == ERROR_SHARING_VIOLATION) && win32::TakeOverOwnHold(path)) {
    if (step()) return true;
    // The second try can fail for another reason, and the read-only test below has to judge that
    // newer one.
    reason = ::GetLastError();
  }
  const DWORD attributes = AttributesOf(path);
  // A sharing violation does not come from the read-only mark, so the attributes are touched for a
  // denied access alone.
  if (reason == ERROR_ACCESS_DENIED && attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_READONLY)) {
    PutAttributes(path, attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    if (step()) return true;
    const DWORD again = ::GetLastError();
    // The step failed for good, so the file gets its old mark back; the step's reason is saved
    // first because this call can overwrite it.
    PutAttributes(path, attributes);
    ::SetLastError(again);
    return false;
  }
  ::SetLastError(reason);
  return false;
}

bool SetTimes(const fs::path& path, const FILETIME* creation, const FILETIME* lastWrite) {
  win32::ScopedHandle handle(win32::OpenForAttributes(path, FILE_WRITE_ATTRIBUTES));
  // A null time leaves that stamp as it is; the last access time is passed as null for both
  // callers.
  return handle.valid() && ::SetFileTime(handle.get(), creation, nullptr, lastWrite);
}

}  // namespace

std::optional<FileAttributes> GetAttributes(const fs::path& path) {
  const DWORD attributes = AttributesOf(path);
  if (attributes == kNoAttributes) return std::nullopt;
  return FileAttributes{.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0,
                        .hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0};
}

bool SetAttributes(const fs::path& path, const FileAttributes& wanted) {
  DWORD attributes = AttributesOf(path);
  if (attributes == kNoAttributes) return false;
  attributes = WithFlag(attributes, FILE_ATTRIBUTE_READONLY, wanted.readOnly);
  attributes = WithFlag(attributes, FILE_ATTRIBUTE_HIDDEN, wanted.hidden);
  return PutAttributes(path, attributes);
}

// Writes the whole word without reading it first, which also clears read-only and hidden.
bool SetArchiveOnly(const fs::path& path) { return PutAttributes(path, FILE_ATTRIBUTE_ARCHIVE); }

bool SetHidden(const fs::path& path, bool hidden) {
  const DWORD attributes = AttributesOf(path);
  return attributes != kNoAttributes && PutAttributes(path, WithFlag(attributes, FILE_ATTRIBUTE_HIDDEN, hidden));
}

FileTimes ReadFileTimes(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(LongPath(path).c_str(), GetFileExInfoStandard, &data))
    throw std::system_error(win32::LastError(), path.string());
  FileTimes times;
  times.lastWriteMs = win32::FileTimeToMs(data.ftLastWriteTime);
  times.creationMs = win32::FileTimeToMs(data.ftCreationTime);
  return times;
}

bool SetLastWriteTime(const fs::path& path, std::int64_t ms) {
  const FILETIME time = win32::MsToFileTime(ms);
  return SetTimes(path, nullptr, &time);
}

bool SetCreationTime(const fs::path& path, std::int64_t ms) {
  const FILETIME time = win32::MsToFileTime(ms);
  return SetTimes(path, &time, nullptr);
}

bool FileExists(const fs::path& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != kNoAttributes && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const fs::path& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RenameFile(const fs::path& from, const fs::path& to) {
  std::error_code error;
  return RenameFile(from, to, error);
}

bool RenameFile(const fs::path& from, const fs::path& to, std::error_code& error) {
  error.clear();
  // Without flags a taken target name makes the move fail, and so does a target on another volume.
  if (::MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(), 0)) return true;
  error = win32::LastError();
  return false;
}

bool RenameReplacing(const fs::path& from, const fs::path& to, std::error_code& error) {
  error.clear();
  // Both names are worked out once, since the move may be repeated.
  const std::wstring source = LongPath(from), target = LongPath(to);
  const auto move = [&] {
    return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  };
  // The target is the file in the way, so its mark and its hold are the ones lifted, not those of
  // the source.
  if (EvenIfReadOnly(to, move)) return true;
  error = win32::LastError();
  return false;
}

bool DeleteFile(const fs::path& path) {
  const std::wstring name = LongPath(path);
  if (EvenIfReadOnly(path, [&] { return ::DeleteFileW(name.c_str()) != 0; })) return true;
  win32::LastError();  // leaves the reason in errno
  return false;
}

// Renames are written through (MOVEFILE_WRITE_THROUGH) and the file system
// journals its folders: a folder has no buffers of its own to flush here.
bool SyncParentDirectory(const fs::path& path) {
  const fs::path folder = path.parent_path();
  // An empty parent means the current folder, which needs no check.
  return folder.empty() || DirectoryExists(folder);
}

EntryKind KindOf(const fs::path& path, std::error_code& error) {
  error.clear();
  const DWORD attributes = AttributesOf(path);
  if (attributes == kNoAttributes) {
    const DWORD code = ::GetLastError();
    // A missing parent folder reports a path that was not found; the name is just as absent then,
    // so both codes mean Missing.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return EntryKind::Missing;
    error = win32::ErrorOf(code);
    return EntryKind::Unusable;
  }
  // Tested before the folder bit, because a junction or a link to a folder carries both.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  return EntryKind::File;
}

// Windows has no file size limit that ends a process.
void IgnoreFileSizeLimitSignal() {}

std::uint64_t TickCount() { return ::GetTickCount64(); }

std::uint64_t PerformanceCounter() {
  LARGE_INTEGER count{}, frequency{};
  ::QueryPerformanceCounter(&count);
  ::QueryPerformanceFrequency(&frequency);
  const auto ticks = std::uint64_t(count.QuadPart), perSecond = std::uint64_t(frequency.QuadPart);
  // Whole seconds and the remainder are scaled apart, because ticks * 1000000000 would overflow 64
  // bits after about half an hour at 10 MHz. At that rate 25000003 ticks give 2000000000 +
  // 500000300 = 2500000300 ns.
  return ticks / perSecond * 1000000000ull + ticks % perSecond * 1000000000ull / perSecond;
}

}  // namespace quillock::platform
