#pragma once
// Files opened with an access and a share mode, as the jobs and the wipe need
// them. On Windows the share mode is the system's own. On Linux it is kept
// with advisory locks: a handle that shares nothing holds an exclusive lock,
// one that shares reading and writing holds a shared lock, so each refuses
// the other as the Windows sharing rules would.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "base/byte_stream.h"
#include "platform/filesystem.h"

namespace quillock::platform {

class Folder;

enum class Access { Read, Write, ReadWrite };
// Which other handles this one tolerates: none, readers, readers and writers,
// or everything (also deletion and renaming). None is the in-use test as an
// open: it fails with device_or_resource_busy while another process holds
// the file open or locked, and then holds it until closed.
enum class Share { None, Read, ReadWrite, All };
// OpenExisting opens only a regular file and never follows a symbolic link
// at the last step of the path: a job or a wipe acts on the file that was
// chosen, not on wherever a link planted in its place points. CreateNew
// creates a file that did not exist, also without following a link.
enum class Disposition { OpenExisting, CreateAlways, CreateNew };

// What tells one file from another and whether it changed: the same device
// and file number, the same size and the same modification time mean the
// same, unchanged file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::uint64_t links = 0;        // names the file has
  std::uint32_t permissions = 0;  // the owner/group/other bits (Windows: 0444 read-only, else 0666)
  bool SameFile(const FileIdentity& other) const {
    return device == other.device && number == other.number;
  }
  bool Unchanged(const FileIdentity& other) const {
    return SameFile(other) && size == other.size && modifiedNs == other.modifiedNs;
  }
};

// The identity of what the name is now, without following a link; nullopt
// when nothing has that name.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

class File final : public ByteSource, public ByteSink {
 public:
  // Returns null and sets error when the file cannot be opened in that mode.
  static std::unique_ptr<File> Open(const std::filesystem::path& path, Access access, Share share,
                                    Disposition disposition, std::error_code& error);
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // A failed read delivers nothing; a failed or short write is remembered.
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  bool Seek(std::uint64_t offset);
  std::uint64_t Size() const;
  // Forces written data to the disk (fsync, FlushFileBuffers).
  bool Flush();
  void Close();
  // The open file's identity; nullopt once closed or when the system cannot tell.
  std::optional<FileIdentity> Identity() const;
  // The open file's last-write and creation times, as ReadFileTimes gives them.
  std::optional<FileTimes> Times() const;
  // Gives the file the permission bits of another (a container keeps its
  // source's privacy, a decrypted file its container's).
  bool SetPermissions(std::uint32_t permissions);
  // Holds the file against every other handle that asks for a lock, until
  // it is closed: the in-use test's answer stays true while a job works.
  bool LockExclusively();

  bool WriteFailed() const { return writeFailed_; }
  // The system's reason for the last failed read, write or flush, if any
  // ("No space left on device", "Input/output error").
  std::error_code LastError() const { return lastError_; }
  std::uint64_t BytesWritten() const { return bytesWritten_; }

 private:
  friend class Folder;
  // A name in a folder held open: on Linux looked up relative to the
  // folder's descriptor, on Windows by the held folder's path.
  static std::unique_ptr<File> OpenIn(std::intptr_t folder, const std::filesystem::path& folderPath,
                                      const std::filesystem::path& name, Access access, Share share,
                                      Disposition disposition, std::error_code& error);
  // The system's handle: a file descriptor, or a Windows HANDLE; -1 (which
  // is also INVALID_HANDLE_VALUE) once closed.
  using Handle = std::intptr_t;
  explicit File(Handle handle) : handle_(handle) {}
  bool IsOpen() const { return handle_ != -1; }
  Handle handle_;
  bool writeFailed_ = false;
  std::error_code lastError_;
  std::uint64_t bytesWritten_ = 0;
};

}  // namespace quillock::platform
