/*
 * Implements the folder operations on Windows by joining the held folder's path with an entry name
 * and passing the result mostly to the path-based functions of the platform namespace. The open
 * handle pins the path and answers Identity; listing and removal work from the path as well. Open
 * checks what it has opened before a Folder takes the handle over, and the destructor closes it.
 */
#include "platform/folder.h"

#include <algorithm>

#include "win32/win32_support.h"

// On Windows the folder is held open without delete sharing: while it is
// held, neither it nor a folder above it can be renamed or replaced, so its
// path keeps naming it, and the operations go by that path and the name.

namespace quillock::platform {
namespace fs = std::filesystem;

namespace {

// The class keeps its handle as an integer, so that one declaration serves both systems.
HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

EntryKind KindFromAttributes(DWORD attributes) {
  // The link test comes first: a junction or folder link has the folder bit too, and calling it a
  // Folder would lead a walk through it.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  return EntryKind::File;
}

}  // namespace

std::unique_ptr<Folder> Folder::Open(const fs::path& path, LastStep last, std::error_code& error) {
  error.clear();
  const fs::path where = path.empty() ? fs::path(".") : path;
  // Backup semantics open a folder; with the reparse flag a link is opened
  // itself, and then refused.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (last == LastStep::NoFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  // Read and write sharing let other programs go on listing the folder and changing its entries
  // while it is held.
  HANDLE handle = ::CreateFileW(win32::LongPath(where).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = win32::LastError();
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // Backup semantics open plain files as well as folders, so a successful open does not yet prove
  // that this is a folder; the attributes are read from the handle, and so describe exactly what
  // was opened.
  if (!::GetFileInformationByHandle(handle, &info)) {
    error = win32::LastError();
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  } else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  // Covers all three refusals above. No Folder owns the handle yet, so it has to be closed here.
  if (error) {
    ::CloseHandle(handle);
    return nullptr;
  }
  return std::unique_ptr<Folder>(new Folder(reinterpret_cast<std::intptr_t>(handle), where));
}

Folder::~Folder() { ::CloseHandle(AsHandle(handle_)); }

std::optional<FileIdentity> Folder::Identity() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(AsHandle(handle_), &info)) return std::nullopt;
  return win32::IdentityFromInformation(info);
}

bool Folder::List(std::vector<FolderEntry>& entries, std::error_code& error) const {
  entries.clear();
  error.clear();
  WIN32_FIND_DATAW found{};
  // The basic level leaves out the short 8.3 names, which are not used here, and the large fetch
  // asks for bigger batches per call.
  HANDLE search = ::FindFirstFileExW(win32::LongPath(path_ / "*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    error = win32::LastError();
    return false;
  }
  // FindFirstFileExW has already delivered the first entry, so the body runs before the next one
  // is asked for; continue still goes on to FindNextFileW.
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // The kind comes from the listing's own data, with no second look at each entry, so none is
    // reported as Unusable here.
    entries.push_back({fs::path(name), KindFromAttributes(found.dwFileAttributes)});
  } while (::FindNextFileW(search, &found));
  // FindNextFileW returns false at the end and on failure alike. The code is read before
  // FindClose, which could overwrite it.
  if (::GetLastError() != ERROR_NO_MORE_FILES) error = win32::LastError();
  ::FindClose(search);
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return !error;
}

EntryKind Folder::KindOf(const fs::path& name, std::error_code& error) const {
  // The qualified name reaches the free function; a plain KindOf would be this method calling
  // itself. The same holds for the other platform:: calls below.
  return platform::KindOf(PathOf(name), error);
}

std::optional<FileIdentity> Folder::IdentityOf(const fs::path& name) const { return platform::IdentityOf(PathOf(name)); }

std::unique_ptr<Folder> Folder::OpenFolder(const fs::path& name, std::error_code& error) const {
  // The parent stays held during the call, so the joined path still leads into this folder, and
  // NoFollow refuses a link as its last step.
  return Open(PathOf(name), LastStep::NoFollow, error);
}

std::unique_ptr<File> Folder::OpenFile(const fs::path& name, Access access, Share share, Disposition disposition,
                                       std::error_code& error) const {
  return File::OpenIn(handle_, path_, name, access, share, disposition, error);
}

bool Folder::Rename(const fs::path& from, const fs::path& to, bool replace, std::error_code& error) const {
  // RenameReplacing also gets past a read-only target, while RenameFile fails on a taken name.
  return replace ? RenameReplacing(PathOf(from), PathOf(to), error) : RenameFile(PathOf(from), PathOf(to), error);
}

// Windows has no step that swaps two names.
bool Folder::Exchange(const fs::path&, const fs::path&, std::error_code& error) const {
  error = std::make_error_code(std::errc::operation_not_supported);
  return false;
}

bool Folder::RemoveFile(const fs::path& name, std::error_code& error) const {
  error.clear();
  if (DeleteFile(PathOf(name))) return true;
  error = win32::ErrorOf(::GetLastError());
  return false;
}

bool Folder::RemoveFolder(const fs::path& name, std::error_code& error) const {
  error.clear();
  // Windows removes a folder this way only when it is empty, so nothing inside can be lost.
  if (::RemoveDirectoryW(win32::LongPath(PathOf(name)).c_str())) return true;
  error = win32::LastError();
  return false;
}

// Renames are written through and the file system journals its folders.
bool Folder::Sync() const { return true; }

bool Folder::IsHidden(const fs::path& name) const {
  const auto attributes = GetAttributes(PathOf(name));
  // A name whose attributes cannot be read counts as not hidden.
  return attributes && attributes->hidden;
}

bool Folder::SetHidden(const fs::path& name, bool hidden) const { return platform::SetHidden(PathOf(name), hidden); }

bool Folder::SetLastWriteTime(const fs::path& name, std::int64_t ms) const {
  return platform::SetLastWriteTime(PathOf(name), ms);
}

bool Folder::SetCreationTime(const fs::path& name, std::int64_t ms) const {
  return platform::SetCreationTime(PathOf(name), ms);
}

}  // namespace quillock::platform
