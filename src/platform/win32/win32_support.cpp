/*
 * Turns paths, error codes and file times between their Windows forms and the portable ones the
 * file layer uses. Paths are rewritten before they reach the wide-character API, as the attribute
 * open at the end does. Failures go through one table, so callers can compare with std::errc. File
 * times pass through a single nanosecond conversion, which the file identity also uses for its
 * modification time. Nothing here keeps state, though reading the last error can also set errno.
 */
#include "win32_support.h"

#include <cerrno>

namespace quillock::platform::win32 {
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kUnixEpochIn100Ns = 116444736000000000LL;  // 1970-01-01 after 1601-01-01

// Several codes may share one condition, so the original code cannot be recovered from a mapped
// error.
struct Mapping {
  DWORD code;
  std::errc condition;
};

// The system's reasons the jobs tell apart; others keep the system's own text.
constexpr Mapping kMappings[] = {
    {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_INVALID_DRIVE, std::errc::no_such_file_or_directory},
    {ERROR_SHARING_VIOLATION, std::errc::device_or_resource_busy},
    {ERROR_LOCK_VIOLATION, std::errc::device_or_resource_busy},
    {ERROR_FILE_EXISTS, std::errc::file_exists},
    {ERROR_ALREADY_EXISTS, std::errc::file_exists},
    {ERROR_ACCESS_DENIED, std::errc::permission_denied},
    {ERROR_DISK_FULL, std::errc::no_space_on_device},
    {ERROR_HANDLE_DISK_FULL, std::errc::no_space_on_device},
    {ERROR_FILENAME_EXCED_RANGE, std::errc::filename_too_long},
    {ERROR_DIRECTORY, std::errc::not_a_directory},
    {ERROR_DIR_NOT_EMPTY, std::errc::directory_not_empty},
    {ERROR_NOT_SAME_DEVICE, std::errc::cross_device_link},
    {ERROR_INVALID_NAME, std::errc::invalid_argument},
    {ERROR_NOT_ENOUGH_MEMORY, std::errc::not_enough_memory},
    {ERROR_READ_FAULT, std::errc::io_error},
    {ERROR_WRITE_FAULT, std::errc::io_error},
    {ERROR_CRC, std::errc::io_error},
    {ERROR_IO_DEVICE, std::errc::io_error},
};

}  // namespace

// A result passed in again comes back unchanged, because its prefix is recognised first.
std::wstring LongPath(const fs::path& path) {
  std::wstring text = path.native();
  // Already in the system's own namespace (\\?\ a long path, \\.\ a device).
  if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) return text;
  std::error_code ignored;
  fs::path whole = fs::absolute(path, ignored);
  // An empty result means the path could not be made absolute; the caller's text then goes on
  // without a prefix.
  if (whole.empty()) return text;
  // The prefix turns off the system's own handling of "." and ".." and of forward slashes, so they
  // must be resolved here first. This works on the text alone: a\link\..\b becomes a\b wherever
  // link points.
  text = whole.lexically_normal().make_preferred().native();
  // \\server\share becomes \\?\UNC\server\share; substr(2) drops the two leading backslashes.
  if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);  // \\server\share
  return L"\\\\?\\" + text;
}

std::error_code ErrorOf(DWORD code) {
  for (const auto& mapping : kMappings)
    if (mapping.code == code) return std::make_error_code(mapping.condition);
  return std::error_code(int(code), std::system_category());
}

// Call it straight after the failed call, since another system call may replace the code. errno
// changes only for a mapped error; an unmapped one carries a Win32 number, which would mean
// something else there.
std::error_code LastError() {
  const std::error_code error = ErrorOf(::GetLastError());
  if (error.category() == std::generic_category()) errno = error.value();
  return error;
}

std::int64_t FileTimeToNs(const FILETIME& time) {
  const std::int64_t ticks = (std::int64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (ticks - kUnixEpochIn100Ns) * 100;
}

// The division drops the part below a millisecond, rounding toward 1970: 1,500,000 ns gives 1.
std::int64_t FileTimeToMs(const FILETIME& time) { return FileTimeToNs(time) / 1000000; }

FILETIME MsToFileTime(std::int64_t ms) {
  // A millisecond is 10,000 ticks, so ms = 1 gives 116444736000010000.
  const std::uint64_t ticks = std::uint64_t(ms * 10000 + kUnixEpochIn100Ns);
  FILETIME time;
  time.dwLowDateTime = DWORD(ticks & 0xFFFFFFFFu);
  time.dwHighDateTime = DWORD(ticks >> 32);
  return time;
}

FileIdentity IdentityFromInformation(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.number = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  identity.modifiedNs = win32::FileTimeToNs(info.ftLastWriteTime);
  identity.links = info.nNumberOfLinks;
  // Only the read-only attribute is consulted, so these bits say nothing about access control
  // lists.
  identity.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  return identity;
}

// Never creates a file. On failure it returns INVALID_HANDLE_VALUE; otherwise the caller must
// close the handle.
HANDLE OpenForAttributes(const fs::path& path, DWORD access) {
  // Backup semantics let a folder be opened as well; the reparse flag opens a
  // link itself.
  return ::CreateFileW(LongPath(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace quillock::platform::win32
