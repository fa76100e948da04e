#pragma once
// Reads an age file's text lines (the header, the armor) from a source and
// then hands on the bytes after them unchanged, so that the payload starts
// exactly where the header ended whatever was read ahead.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_stream.h"

namespace quillock::age {

class LineSource final : public ByteSource {
 public:
  explicit LineSource(ByteSource& source) : source_(source) {}

  // Reads ahead until at least count bytes are held or the source ends;
  // returns the bytes held, for recognising a file by its first bytes.
  std::string_view Peek(std::size_t count);

  struct Line {
    std::string text;      // without its line feed
    bool hasLineFeed = false;  // false only for a last line that ends with the source
  };
  // The next line; nullopt when the source has ended. Raises age::Error
  // (Problem::Malformed, with what) for a line longer than maxLength.
  std::optional<Line> ReadLine(std::size_t maxLength, const char* what);

  // The bytes after the lines read: the rest of what was read ahead, then the source.
  std::size_t Read(void* buffer, std::size_t count) override;
  const std::uint8_t* View(std::size_t count, std::size_t& delivered, bool& more) override;

 private:
  bool FillMore();
  std::size_t Held() const { return buffer_.size() - start_; }

  ByteSource& source_;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;  // the first byte held and not yet handed on
  bool ended_ = false;
};

}  // namespace quillock::age
