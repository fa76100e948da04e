#pragma once
// Text from outside (a file name above all) as it may be shown on a
// terminal or in a log: control characters, and bytes that are no UTF-8,
// are written as escapes, so a name can neither send a terminal a command
// nor forge a line of its own.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace quillock {

namespace printable_detail {

// The length of the UTF-8 sequence at text[i], or 0 when none starts there.
inline std::size_t SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return std::uint8_t(text[k]); };
  const std::uint8_t lead = byte(i);
  std::size_t length = 0;
  if (lead < 0x80) length = 1;
  else if (lead >= 0xC2 && lead < 0xE0) length = 2;
  else if (lead >= 0xE0 && lead < 0xF0) length = 3;
  else if (lead >= 0xF0 && lead < 0xF5) length = 4;
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  // No overlong forms, no surrogates, nothing beyond U+10FFFF.
  if (length == 3 && ((lead == 0xE0 && byte(i + 1) < 0xA0) || (lead == 0xED && byte(i + 1) >= 0xA0))) return 0;
  if (length == 4 && ((lead == 0xF0 && byte(i + 1) < 0x90) || (lead == 0xF4 && byte(i + 1) >= 0x90))) return 0;
  return length;
}

inline void AppendEscape(std::string& out, std::uint8_t byte) {
  switch (byte) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  out += escape;
}

}  // namespace printable_detail

inline std::string Printable(std::string_view text) {
  using namespace printable_detail;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::uint8_t lead = std::uint8_t(text[i]);
    const std::size_t length = SequenceLength(text, i);
    // C0 controls and DEL, and the C1 controls U+0080..U+009F (C2 80..C2 9F).
    const bool control = lead < 0x20 || lead == 0x7F || (lead == 0xC2 && length == 2 && std::uint8_t(text[i + 1]) < 0xA0);
    if (length == 0 || control) {
      const std::size_t count = length == 0 ? 1 : length;
      for (std::size_t k = 0; k < count; ++k) AppendEscape(out, std::uint8_t(text[i + k]));
      i += count;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace quillock
