#pragma once
// ASCII armor of age files (c2sp.org/age): the strict PEM form of RFC 7468
// with the label "AGE ENCRYPTED FILE", base64 with padding in lines of 64
// columns. Both directions stream, a line at a time.
//
// Reading accepts whitespace before the begin line and after the end line,
// and LF or CRLF line ends, and nothing else the strict form does not
// allow: every line but the last of 64 columns, the last a whole number of
// base64 quads with padding only at its end, canonical unused bits, and
// no data after the end line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "age/line_source.h"
#include "base/byte_stream.h"

namespace quillock::age {

inline constexpr std::string_view kArmorBegin = "-----BEGIN AGE ENCRYPTED FILE-----";
inline constexpr std::string_view kArmorEnd = "-----END AGE ENCRYPTED FILE-----";

// True when text, after any whitespace, starts with the armor's begin line.
bool StartsArmored(std::string_view text);

// Writes the bytes given to it as armor into out: the begin line first,
// the rest and the end line at Finish.
class ArmorWriter final : public ByteSink {
 public:
  explicit ArmorWriter(ByteSink& out);
  // All of count, or 0 once out has stored less than it was given.
  std::size_t Write(const void* buffer, std::size_t count) override;
  // The last line and the end line; false when out stored less than given.
  bool Finish();

 private:
  void Flush();
  void EncodeLine(const std::uint8_t* bytes, std::size_t size);

  ByteSink& out_;
  std::string text_;          // lines waiting to go out together
  std::uint8_t partial_[48];  // bytes of a line not yet whole
  std::size_t partialSize_ = 0;
  bool failed_ = false;
};

// Delivers the bytes of armored text read from lines. A departure from the
// strict form ends the bytes there and is kept as Fault; the reader of the
// bytes sees a file cut short, and the caller learns why from Fault.
class ArmorReader final : public ByteSource {
 public:
  explicit ArmorReader(LineSource& lines) : lines_(lines) {}
  std::size_t Read(void* buffer, std::size_t count) override;

  // Empty while the armor is sound, else the reason it is not.
  const std::string& Fault() const { return fault_; }
  // True once the end line, and nothing but whitespace after it, was read.
  bool Complete() const { return state_ == State::Complete; }

 private:
  enum class State { BeforeBegin, Data, Complete, Faulty };
  bool NextLine();
  bool TakeBegin();
  bool TakeDataLine(std::string_view line);
  bool CheckTrailingWhitespace();
  bool Fail(const std::string& reason);  // false, for the caller to return

  LineSource& lines_;
  State state_ = State::BeforeBegin;
  bool mustEnd_ = false;  // the last data line was short or padded: only the end line may follow
  bool anyData_ = false;
  std::uint8_t decoded_[48];
  std::size_t decodedSize_ = 0;
  std::size_t decodedAt_ = 0;
  std::string fault_;
};

}  // namespace quillock::age
