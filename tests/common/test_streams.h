#pragma once
// Byte streams that behave as real ones do at their worst, for the tests of
// the payloads: a pipe that hands out a few bytes per read and never shows
// them in place, and a sink that fills up like a full disk.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/byte_stream.h"

namespace quillock::testing {

class PipeSource final : public ByteSource {
 public:
  explicit PipeSource(const std::vector<std::uint8_t>& bytes, std::size_t step = 1000) : bytes_(bytes), step_(step) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t n = std::min({count, bytes_.size() - position_, step_});
    if (n != 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t step_;
  std::size_t position_ = 0;
};

// Stores up to a capacity, then fewer bytes than it is given.
class FillingSink final : public ByteSink {
 public:
  explicit FillingSink(std::size_t capacity) : capacity_(capacity) {}
  std::size_t Write(const void* /*buffer*/, std::size_t count) override {
    const std::size_t n = std::min(count, capacity_ - stored_);
    stored_ += n;
    return n;
  }

 private:
  std::size_t capacity_;
  std::size_t stored_ = 0;
};

}  // namespace quillock::testing
