#pragma once
// A password as a front end receives it from outside the program: the first
// line of a password file, read so that no copy of it is left in memory, a
// leading byte-order mark dropped, and its text checked.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillock {

// A password file that cannot give a password; the text says why.
class PasswordFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file's first line without its line end and without a leading UTF-8
// byte-order mark. Every buffer the bytes pass through is wiped, the result
// being the caller's to wipe. Raises PasswordFileError for a folder, or a
// file that cannot be opened or read.
std::string ReadPasswordLine(const std::filesystem::path& file);

// Drops a leading UTF-8 byte-order mark, as Windows editors save text: it is
// no part of a password anyone types.
void DropByteOrderMark(std::string& text);

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing past U+10FFFF. The authenticated format
// derives its key from the password's UTF-8 bytes, so a password that is not
// UTF-8 would be typed the same way and still not open the file elsewhere.
bool IsValidUtf8(std::string_view text);

}  // namespace quillock
