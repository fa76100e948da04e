#include "age/line_source.h"

#include <algorithm>
#include <cstring>

#include "age/error.h"

namespace quillock::age {
namespace {

// Read ahead in steps this large; a header is usually a few hundred bytes.
constexpr std::size_t kStep = 4096;

}  // namespace

bool LineSource::FillMore() {
  if (ended_) return false;
  if (start_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start_));
    start_ = 0;
  }
  const std::size_t held = buffer_.size();
  buffer_.resize(held + kStep);
  const std::size_t got = source_.Read(buffer_.data() + held, kStep);
  buffer_.resize(held + got);
  ended_ = got == 0;
  return got > 0;
}

std::string_view LineSource::Peek(std::size_t count) {
  while (Held() < count && FillMore()) {
  }
  return {reinterpret_cast<const char*>(buffer_.data() + start_), Held()};
}

std::optional<LineSource::Line> LineSource::ReadLine(std::size_t maxLength, const char* what) {
  std::size_t scanned = 0;
  for (;;) {
    const auto begin = buffer_.begin() + std::ptrdiff_t(start_);
    const auto feed = std::find(begin + std::ptrdiff_t(scanned), buffer_.end(), std::uint8_t('\n'));
    if (feed != buffer_.end() || ended_ || Held() > maxLength) {
      const std::size_t length = std::size_t((feed != buffer_.end() ? feed : buffer_.end()) - begin);
      if (length > maxLength) Refuse(std::string(what) + " is longer than " + std::to_string(maxLength) + " bytes");
      if (length == 0 && feed == buffer_.end()) return std::nullopt;  // the source has ended
      Line line{std::string(begin, begin + std::ptrdiff_t(length)), feed != buffer_.end()};
      start_ += length + (line.hasLineFeed ? 1 : 0);
      return line;
    }
    scanned = Held();
    FillMore();
  }
}

std::size_t LineSource::Read(void* buffer, std::size_t count) {
  if (Held() == 0) return source_.Read(buffer, count);
  std::size_t n = std::min(count, Held());
  std::memcpy(buffer, buffer_.data() + start_, n);
  start_ += n;
  // The rest straight from the source, as a caller asking for a whole chunk expects.
  if (n < count) n += source_.Read(static_cast<std::uint8_t*>(buffer) + n, count - n);
  return n;
}

const std::uint8_t* LineSource::View(std::size_t count, std::size_t& delivered, bool& more) {
  // Only once what was read ahead is handed on can the source's own bytes be shown.
  return Held() == 0 ? source_.View(count, delivered, more) : nullptr;
}

}  // namespace quillock::age
