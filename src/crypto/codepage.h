#pragma once
// The 8-bit form of a text that the hash sees. Passwords are typed as Unicode;
// containers and stored digests were made from the Western Windows code page,
// so a text whose every character fits Windows-1252 is taken in that code page,
// any other text as its UTF-8 bytes.

#include <string>
#include <string_view>

namespace quillock {

// utf8: the text as UTF-8. Returns its bytes in Windows-1252 when every
// character has a code there (no best-fit substitution), otherwise the UTF-8
// bytes unchanged. Malformed UTF-8 is passed through as it is.
std::string TextTo8Bit(std::string_view utf8);

}  // namespace quillock
