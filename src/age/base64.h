#pragma once
// Base64 as the age format (c2sp.org/age) writes it: RFC 4648's standard
// alphabet, without padding in the header, canonical (the unused bits of
// the last character zero), and with padding in the armor. libsodium does
// the coding; this adds the format's strictness around it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillock::age {

std::string EncodeBase64(const std::uint8_t* bytes, std::size_t size, bool padded = false);

// The bytes of text, or nullopt unless it is the canonical encoding of
// them: only the alphabet, no padding (or, when padded, exactly the padding
// RFC 4648 asks for), unused bits zero.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text, bool padded = false);

// Characters that encode size bytes without padding.
constexpr std::size_t UnpaddedLength(std::size_t size) { return (size * 8 + 5) / 6; }

}  // namespace quillock::age
