/*
 * Streams bytes into age's ASCII armor and back. The writer keeps an unfinished line in partial_
 * and finished lines in text_, so output and write errors can lag behind Write until Finish. The
 * reader decodes one line at a time into decoded_ and goes from the begin line through the data to
 * Complete or Faulty, which it never leaves. To whoever reads the bytes, a fault looks like an
 * early end.
 */
#include "age/armor.h"

#include <algorithm>
#include <cstring>

#include "age/base64.h"
#include "age/error.h"

namespace quillock::age {
namespace {

constexpr std::size_t kLineColumns = 64;
// 64 columns are 16 quads of 3 bytes each, so 48. The arrays partial_ and decoded_ have this size
// and must change with it.
constexpr std::size_t kLineBytes = 48;
// A line of the armor is never longer than this; what is, is no armor.
constexpr std::size_t kMaxLine = 128;
// Text is handed to the sink in pieces of about this size.
constexpr std::size_t kFlushSize = std::size_t(64) << 10;

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimLeadingWhitespace(std::string_view text) {
  while (!text.empty() && IsWhitespace(text.front())) text.remove_prefix(1);
  return text;
}

// A line without its CR, for lines ended by CRLF.
std::string_view WithoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

bool StartsArmored(std::string_view text) {
  return TrimLeadingWhitespace(text).substr(0, kArmorBegin.size()) == kArmorBegin;
}

// ---- writing --------------------------------------------------------------------

ArmorWriter::ArmorWriter(ByteSink& out) : out_(out) { text_ = std::string(kArmorBegin) + '\n'; }

void ArmorWriter::EncodeLine(const std::uint8_t* bytes, std::size_t size) {
  // Only Finish passes fewer than 48 bytes, so padding can occur only in the last line: 10 bytes
  // become 16 columns ending in "==".
  text_ += EncodeBase64(bytes, size, true);
  text_ += '\n';
}

void ArmorWriter::Flush() {
  // The first short write is final: later text is dropped, so nothing lands after a gap.
  if (!failed_ && out_.Write(text_.data(), text_.size()) != text_.size()) failed_ = true;
  text_.clear();
}

std::size_t ArmorWriter::Write(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::size_t left = count;
  // Bytes left by the last call go first. With 40 held and 100 given, 8 complete a line, 48 make
  // another and 44 are kept.
  if (partialSize_ > 0) {
    const std::size_t n = std::min(left, kLineBytes - partialSize_);
    std::memcpy(partial_ + partialSize_, bytes, n);
    partialSize_ += n;
    bytes += n;
    left -= n;
    // The line is still short and the input used up. Going on would reset partialSize_ to zero and
    // lose these bytes.
    if (partialSize_ < kLineBytes) return failed_ ? 0 : count;
    EncodeLine(partial_, kLineBytes);
    partialSize_ = 0;
  }
  for (; left >= kLineBytes; bytes += kLineBytes, left -= kLineBytes) {
    EncodeLine(bytes, kLineBytes);
    if (text_.size() >= kFlushSize) Flush();
  }
  std::memcpy(partial_, bytes, left);
  partialSize_ = left;
  return failed_ ? 0 : count;
}

// Must be called once, after the last Write; nothing else writes the end line.
bool ArmorWriter::Finish() {
  if (partialSize_ > 0) EncodeLine(partial_, partialSize_);
  partialSize_ = 0;
  text_ += std::string(kArmorEnd) + '\n';
  Flush();
  return !failed_;
}

// ---- reading --------------------------------------------------------------------

std::size_t ArmorReader::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // The end line is read only when a caller asks for more bytes than the data holds, so Complete
    // stays false until then.
    if (decodedAt_ == decodedSize_ && !NextLine()) break;
    const std::size_t n = std::min(count - done, decodedSize_ - decodedAt_);
    std::memcpy(out + done, decoded_ + decodedAt_, n);
    decodedAt_ += n;
    done += n;
  }
  return done;
}

// Decodes the next data line; false when there is none (the end, or a fault).
bool ArmorReader::NextLine() {
  // Clearing both first means that a fault, or a call after the end, leaves nothing to deliver.
  decodedAt_ = decodedSize_ = 0;
  try {
    if (state_ == State::BeforeBegin && !TakeBegin()) return false;
    while (state_ == State::Data && decodedSize_ == 0) {
      const auto line = lines_.ReadLine(kMaxLine, "a line of the armor");
      if (!line) return Fail("the armor has no end line");
      const std::string_view text = WithoutCarriageReturn(line->text);
      if (text == kArmorEnd) {
        if (!anyData_) return Fail("the armor holds no data");
        // The result is not needed: the data ends here either way, and state_ records whether the
        // rest was in order.
        CheckTrailingWhitespace();
        return false;
      }
      if (!line->hasLineFeed) return Fail("the armor has no end line");
      if (!TakeDataLine(text)) return false;
    }
  } catch (const Error& error) {
    // Errors from reading a line become a fault too, so Read comes up short instead of raising
    // them.
    Fail(error.what());
  }
  return decodedSize_ > 0;
}

bool ArmorReader::TakeBegin() {
  for (;;) {
    const auto line = lines_.ReadLine(kMaxLine, "a line before the armor");
    if (!line) return Fail("the armor has no begin line");
    const std::string_view text = TrimLeadingWhitespace(line->text);
    if (text.empty()) continue;  // whitespace before the armor
    if (WithoutCarriageReturn(text) != kArmorBegin || !line->hasLineFeed)
      return Fail("the armor does not start with its begin line");
    state_ = State::Data;
    return true;
  }
}

bool ArmorReader::TakeDataLine(std::string_view line) {
  if (mustEnd_) return Fail("a line of the armor follows a short or padded one");
  // This check also keeps the decoded line within the 48 bytes of decoded_.
  if (line.empty() || line.size() > kLineColumns || line.size() % 4 != 0)
    return Fail("a line of the armor is not a whole number of base64 quads of at most 64 columns");
  const auto bytes = DecodeBase64(line, true);
  if (!bytes) return Fail("a line of the armor is not canonical base64");
  // Length alone is not enough: a line of 64 columns ending in "=" holds only 46 or 47 bytes and
  // must be the last.
  mustEnd_ = line.size() < kLineColumns || line.back() == '=';
  anyData_ = true;
  std::copy(bytes->begin(), bytes->end(), decoded_);
  decodedSize_ = bytes->size();
  return true;
}

bool ArmorReader::CheckTrailingWhitespace() {
  char rest[4096];
  for (std::size_t n; (n = lines_.Read(rest, sizeof rest)) > 0;)
    if (!std::all_of(rest, rest + n, IsWhitespace)) return Fail("data follows the armor's end line");
  state_ = State::Complete;
  return true;
}

bool ArmorReader::Fail(const std::string& reason) {
  // The first reason is kept.
  if (fault_.empty()) fault_ = reason;
  state_ = State::Faulty;
  return false;
}

}  // namespace quillock::age
