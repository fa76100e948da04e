#pragma once
// What the Windows side of the file layer shares: <windows.h> without the
// macros that would rename our functions, long wide-character paths, the
// system's errors as portable ones, and file times as milliseconds.
// Included only by the *_win32.cpp files.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// <windows.h> maps these names to their A/W variants; ours are plain functions.
#undef DeleteFile
#undef MoveFile
#undef ReplaceFile
#undef GetFileAttributes
#undef SetFileAttributes

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file.h"

namespace quillock::platform::win32 {

// The path as the wide-character API wants it: absolute, with backslashes,
// and with the \\?\ prefix so names beyond MAX_PATH work too.
std::wstring LongPath(const std::filesystem::path& path);

// A Win32 error as the portable condition callers compare with
// (std::errc::no_such_file_or_directory, device_or_resource_busy, ...).
std::error_code ErrorOf(DWORD code);
// The calling thread's last error, also left in errno for callers that read it.
std::error_code LastError();

// FILETIME counts 100 ns since 1601-01-01 UTC.
std::int64_t FileTimeToNs(const FILETIME& time);
std::int64_t FileTimeToMs(const FILETIME& time);
FILETIME MsToFileTime(std::int64_t ms);

// What GetFileInformationByHandle says, as the file layer's identity.
FileIdentity IdentityFromInformation(const BY_HANDLE_FILE_INFORMATION& info);

// A handle closed when the scope ends.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Opens the name itself, never what a link at it points to, for its
// attributes only: such an open never conflicts with another's share mode.
HANDLE OpenForAttributes(const std::filesystem::path& path, DWORD access);

// When this program holds the file at path without sharing, closes that
// hold so the program's own next step on the file can go ahead; false when
// it holds no such file.
bool TakeOverOwnHold(const std::filesystem::path& path);

}  // namespace quillock::platform::win32
