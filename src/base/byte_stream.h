#pragma once
// The byte streams the cipher stream operations read from and write to.
// A failed read delivers nothing and a failed write stores nothing; callers
// that need completeness compare counts.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quillock {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Delivers up to count bytes; fewer (also 0) at the end or on failure.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Delivers the next count bytes as Read would, but in the source's own
  // storage, for a caller that changes them in place and writes them back
  // to a sink that shares it. Sets delivered and returns where they are, or
  // returns nullptr when these bytes cannot be lent; then Read them.
  virtual std::uint8_t* Lend(std::size_t /*count*/, std::size_t& /*delivered*/) { return nullptr; }
  // Delivers the next count bytes as Read would, but shows them where they
  // lie, read-only, for a caller that reads them in place and keeps the
  // place for a while: only a source whose bytes stay where they are, and
  // unchanged, for as long as it lives (bytes in memory) shows them. Sets
  // delivered and whether any byte follows them, and returns where they
  // are; or returns nullptr, delivering nothing, when it keeps no such bytes.
  virtual const std::uint8_t* View(std::size_t /*count*/, std::size_t& /*delivered*/, bool& /*more*/) {
    return nullptr;
  }
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Returns how many bytes were stored.
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
};

// In-memory streams, for the text helpers and for callers that hold data in memory.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t n = count < size_ - pos_ ? count : size_ - pos_;
    if (n) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
  }
  const std::uint8_t* View(std::size_t count, std::size_t& delivered, bool& more) override {
    const std::uint8_t* at = data_ + pos_;
    delivered = count < size_ - pos_ ? count : size_ - pos_;
    pos_ += delivered;
    more = pos_ < size_;
    return at;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

class MemorySink final : public ByteSink {
 public:
  std::size_t Write(const void* buffer, std::size_t count) override {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    bytes.insert(bytes.end(), p, p + count);
    return count;
  }
  std::vector<std::uint8_t> bytes;
};

}  // namespace quillock
