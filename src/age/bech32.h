#pragma once
// Bech32 (BIP 173) as the age format (c2sp.org/age) uses it for keys:
// without BIP 173's length limit, all upper or all lower case, and the
// checksum always over the lower-case form.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillock::age {

struct Bech32 {
  std::string hrp;                 // the human-readable part, in lower case
  std::vector<std::uint8_t> data;  // 5-bit groups, the checksum left out
};

// Encodes hrp and 5-bit groups; upper: the whole string in upper case, as
// identities are written. Raises age::Error for an HRP outside 1..83
// printable characters or a group of more than 5 bits.
std::string EncodeBech32(std::string_view hrp, const std::vector<std::uint8_t>& data, bool upper = false);

// Decodes text; raises age::Error (Problem::Malformed) for mixed case, no
// separator, an empty HRP, a character outside the charset, a short or
// wrong checksum.
Bech32 DecodeBech32(std::string_view text);

// Bytes to 5-bit groups, the last padded with zero bits.
std::vector<std::uint8_t> ToFiveBitGroups(const std::uint8_t* bytes, std::size_t size);
// 5-bit groups back to bytes; raises age::Error when more than 4 bits of
// padding are left over or any of them is set.
std::vector<std::uint8_t> FromFiveBitGroups(const std::vector<std::uint8_t>& groups);

}  // namespace quillock::age
