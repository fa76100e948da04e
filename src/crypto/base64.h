#pragma once
// Base64 of RFC 4648 (standard alphabet, "=" padding), for the text helpers.

#include <string>
#include <string_view>

namespace quillock {

std::string Base64Encode(std::string_view bytes);
// Decodes whole groups of four characters; a trailing incomplete group and
// characters outside the alphabet end the decoding.
std::string Base64Decode(std::string_view text);

}  // namespace quillock
