#include "platform/file.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "win32/win32_support.h"

namespace quillock::platform {
namespace {
namespace fs = std::filesystem;
using win32::IdentityFromInformation;


DWORD DesiredAccess(Access access) {
  // Attribute access rides along for SetPermissions; it takes part in no
  // share-mode conflict.
  const DWORD attributes = FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
  switch (access) {
    case Access::Read: return GENERIC_READ | attributes;
    case Access::Write: return GENERIC_WRITE | attributes;
    case Access::ReadWrite: return GENERIC_READ | GENERIC_WRITE | attributes;
  }
  return attributes;
}

DWORD ShareMode(Share share) {
  switch (share) {
    case Share::None: return 0;
    case Share::Read: return FILE_SHARE_READ;
    case Share::ReadWrite: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    case Share::All: return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  }
  return 0;
}

// CreateAlways opens what is there and truncates it only once it is known to
// be a regular file: CREATE_ALWAYS would empty a link itself or a device.
DWORD CreationDisposition(Disposition disposition) {
  switch (disposition) {
    case Disposition::OpenExisting: return OPEN_EXISTING;
    case Disposition::CreateAlways: return OPEN_ALWAYS;
    case Disposition::CreateNew: return CREATE_NEW;
  }
  return OPEN_EXISTING;
}

// Only a regular file on a disk is read, written or wiped: a folder, a link
// (the reparse flag opened the link itself), a device or a pipe is refused.
std::error_code RefusalOf(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return std::make_error_code(std::errc::invalid_argument);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return win32::LastError();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::make_error_code(std::errc::is_a_directory);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return {};
}

// A folder cannot be opened as a file at all; say so rather than "access denied".
std::error_code OpenFailure(const fs::path& path) {
  std::error_code error = win32::LastError();
  if (error == std::errc::permission_denied) {
    const DWORD attributes = ::GetFileAttributesW(win32::LongPath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      error = std::make_error_code(std::errc::is_a_directory);
  }
  return error;
}

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The files this program holds without sharing. Windows share modes apply to
// every handle alike, so the program's own next step on a file it holds (the
// job's wipe of its source, the output taking the source's name) would be
// refused by its own hold; on Linux the lock allows them. Such a step takes
// the file over instead: the hold is closed and the step goes ahead, and the
// identity checks of the jobs stand in for it from there.
struct Hold {
  FileIdentity identity;
  File* file;
};
std::mutex holdsMutex;
std::vector<Hold> holds;

void AddHold(File& file) {
  const auto identity = file.Identity();
  if (!identity) return;
  std::lock_guard lock(holdsMutex);
  holds.push_back({*identity, &file});
}

void DropHold(const File& file) {
  std::lock_guard lock(holdsMutex);
  std::erase_if(holds, [&](const Hold& hold) { return hold.file == &file; });
}

// ReadFile and WriteFile take at most a DWORD at a time.
constexpr std::size_t kMostPerCall = std::size_t(1) << 30;

}  // namespace

namespace win32 {

bool TakeOverOwnHold(const fs::path& path) {
  const auto identity = IdentityOf(path);
  if (!identity) return false;
  File* holder = nullptr;
  {
    std::lock_guard lock(holdsMutex);
    for (const auto& hold : holds)
      if (hold.identity.SameFile(*identity)) holder = hold.file;
  }
  if (!holder) return false;
  holder->Close();
  return true;
}

}  // namespace win32

std::optional<FileIdentity> IdentityOf(const fs::path& path) {
  win32::ScopedHandle handle(win32::OpenForAttributes(path, FILE_READ_ATTRIBUTES));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
  return IdentityFromInformation(info);
}

// On Windows a name in a folder held open is reached by the folder's path:
// the folder is held without delete sharing, so that path cannot be renamed
// or replaced while it is held.
std::unique_ptr<File> File::OpenIn(std::intptr_t, const fs::path& folderPath, const fs::path& name, Access access,
                                   Share share, Disposition disposition, std::error_code& error) {
  return Open(folderPath / name, access, share, disposition, error);
}

std::unique_ptr<File> File::Open(const fs::path& path, Access access, Share share,
                                 Disposition disposition, std::error_code& error) {
  error.clear();
  const std::wstring name = win32::LongPath(path);
  const auto open = [&] {
    return ::CreateFileW(name.c_str(), DesiredAccess(access), ShareMode(share), nullptr,
                         CreationDisposition(disposition), FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  };
  HANDLE handle = open();
  // Sharing everything is how the program's own later steps open a file it
  // may hold (see TakeOverOwnHold); no other open takes a hold over.
  if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION && share == Share::All &&
      win32::TakeOverOwnHold(path))
    handle = open();
  if (handle == INVALID_HANDLE_VALUE) {
    error = OpenFailure(path);
    return nullptr;
  }
  std::unique_ptr<File> file(new File(reinterpret_cast<std::intptr_t>(handle)));
  error = RefusalOf(handle);
  if (!error && disposition == Disposition::CreateAlways && !::SetEndOfFile(handle)) error = win32::LastError();
  if (error) return nullptr;
  if (share == Share::None) AddHold(*file);
  return file;
}

File::~File() { Close(); }

std::size_t File::Read(void* buffer, std::size_t count) {
  auto* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (IsOpen() && done < count) {
    DWORD got = 0;
    if (!::ReadFile(AsHandle(handle_), p + done, DWORD(std::min(count - done, kMostPerCall)), &got, nullptr)) {
      lastError_ = win32::LastError();
      break;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::size_t File::Write(const void* buffer, std::size_t count) {
  auto* p = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (IsOpen() && done < count) {
    DWORD put = 0;
    if (!::WriteFile(AsHandle(handle_), p + done, DWORD(std::min(count - done, kMostPerCall)), &put, nullptr)) {
      lastError_ = win32::LastError();
      break;
    }
    if (put == 0) {
      // A write that stores nothing without an error is a full device too.
      lastError_ = std::make_error_code(std::errc::no_space_on_device);
      break;
    }
    done += put;
  }
  if (done < count) writeFailed_ = true;
  bytesWritten_ += done;
  return done;
}

bool File::Seek(std::uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = LONGLONG(offset);
  return IsOpen() && ::SetFilePointerEx(AsHandle(handle_), to, nullptr, FILE_BEGIN);
}

std::uint64_t File::Size() const {
  LARGE_INTEGER size{};
  return IsOpen() && ::GetFileSizeEx(AsHandle(handle_), &size) ? std::uint64_t(size.QuadPart) : 0;
}

bool File::Flush() {
  if (!IsOpen()) return false;
  if (::FlushFileBuffers(AsHandle(handle_))) return true;
  lastError_ = win32::LastError();
  return false;
}

std::optional<FileIdentity> File::Identity() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!IsOpen() || !::GetFileInformationByHandle(AsHandle(handle_), &info)) return std::nullopt;
  return IdentityFromInformation(info);
}

std::optional<FileTimes> File::Times() const {
  FILETIME creation{}, lastWrite{};
  if (!IsOpen() || !::GetFileTime(AsHandle(handle_), &creation, nullptr, &lastWrite)) return std::nullopt;
  FileTimes times;
  times.lastWriteMs = win32::FileTimeToMs(lastWrite);
  times.creationMs = win32::FileTimeToMs(creation);
  return times;
}

// Windows keeps a file's privacy in the folder's inherited access list; of
// the bits only the owner's write permission has a counterpart: read-only.
bool File::SetPermissions(std::uint32_t permissions) {
  FILE_BASIC_INFO basic{};
  if (!IsOpen() || !::GetFileInformationByHandleEx(AsHandle(handle_), FileBasicInfo, &basic, sizeof basic))
    return false;
  const bool readOnly = (permissions & 0200) == 0;
  DWORD attributes = basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
  if (readOnly) attributes |= FILE_ATTRIBUTE_READONLY;
  basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(AsHandle(handle_), FileBasicInfo, &basic, sizeof basic);
}

// The share mode chosen at the open cannot be narrowed later; a lock on every
// byte keeps other handles from reading or writing the file instead.
bool File::LockExclusively() {
  OVERLAPPED from{};
  return IsOpen() && ::LockFileEx(AsHandle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                  MAXDWORD, MAXDWORD, &from);
}

void File::Close() {
  if (IsOpen()) {
    DropHold(*this);
    ::CloseHandle(AsHandle(handle_));  // closing ends the share mode and any lock
    handle_ = -1;
  }
}

}  // namespace quillock::platform
