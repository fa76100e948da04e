/*
 * Turns bytes into base64 text and back, three bytes to four characters, by packing each group
 * into one 24-bit word and cutting it up at the other width.
 */
#include "crypto/base64.h"

#include <cstdint>

namespace quillock {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for "=" as well, so the caller must handle padding first.
int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) |
                            std::uint8_t(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One or two bytes are left. The single byte "M" (0x4D) makes the word 0x4D0000, whose top two
  // six-bit values are 19 and 16, giving "TQ==".
  if (rest) {
    std::uint32_t v = std::uint8_t(bytes[i]) << 16;
    if (rest == 2) v |= std::uint8_t(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
    int v[4];
    int count = 0;
    for (int k = 0; k < 4; ++k) {
      if (text[i + k] == '=') break;
      v[k] = DecodeChar(text[i + k]);
      if (v[k] < 0) return out;
      ++count;
    }
    // One character carries only six bits, too few for a byte.
    if (count < 2) return out;
    const std::uint32_t word = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                               (count > 2 ? std::uint32_t(v[2]) << 6 : 0) |
                               (count > 3 ? std::uint32_t(v[3]) : 0);
    // A group of count characters yields count - 1 bytes: "TQ==" has two and gives back the one
    // byte 0x4D.
    out += char(word >> 16);
    if (count > 2) out += char((word >> 8) & 0xFF);
    if (count > 3) out += char(word & 0xFF);
    // Padding ends the text; later groups are ignored.
    if (count < 4) break;
  }
  return out;
}

}  // namespace quillock
