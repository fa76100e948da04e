#pragma once
// Files opened with an access and a share mode, as the jobs and the wipe need
// them. On Linux the share mode is kept with advisory locks: a handle that
// shares nothing holds an exclusive lock, one that shares reading and
// writing holds a shared lock, so each refuses the other as the Windows
// sharing rules would.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/byte_stream.h"

namespace quillock::platform {

enum class Access { Read, Write, ReadWrite };
// Which other handles this one tolerates: none, readers, readers and writers,
// or everything (also deletion and renaming).
enum class Share { None, Read, ReadWrite, All };
enum class Disposition { OpenExisting, CreateAlways };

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
  // Forces written data to the disk (fsync).
  bool Flush();
  void Close();

  bool WriteFailed() const { return writeFailed_; }
  std::uint64_t BytesWritten() const { return bytesWritten_; }

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_;
  bool writeFailed_ = false;
  std::uint64_t bytesWritten_ = 0;
};

}  // namespace quillock::platform
