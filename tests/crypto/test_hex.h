/*
 * Turns hexadecimal text into bytes and back, so that tests can state and compare binary values as
 * readable strings.
 */
#pragma once
// Hexadecimal helpers for known-answer tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillock {

using Bytes = std::vector<std::uint8_t>;

inline std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  // Setting bit 0x20 folds capitals to small letters: 'B' becomes 'b', giving 11. Input must be
  // hexadecimal digits, as nothing is checked.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  // Adding to i instead of subtracting from the size keeps empty text from wrapping around; an odd
  // last digit is dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(std::uint8_t(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  return bytes;
}

inline std::string ToHex(const void* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    hex += kDigits[p[i] >> 4];
    hex += kDigits[p[i] & 15];
  }
  return hex;
}

inline std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  return ToHex(bytes.data(), bytes.size());
}

}  // namespace quillock
