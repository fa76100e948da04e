#include "jobs/password_input.h"

#include <array>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "base/secure_wipe.h"

namespace quillock {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void Wipe(std::string& text) { SecureFill(text.data(), text.size(), 0); }

// Appends bytes to line; when line must grow, the new buffer is taken by
// hand and the old one wiped, where a plain append would free it as it is.
void AppendWiping(std::string& line, const char* bytes, std::size_t count) {
  if (line.size() + count > line.capacity()) {
    std::string grown;
    grown.reserve(2 * (line.size() + count));
    grown.assign(line);
    Wipe(line);
    line.swap(grown);
  }
  line.append(bytes, count);
}

std::string Describe(const std::filesystem::path& file, const std::string& why) {
  return "cannot read the password file \"" + file.string() + "\": " + why;
}

}  // namespace

std::string ReadPasswordLine(const std::filesystem::path& file) {
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) throw PasswordFileError(Describe(file, "it is a folder"));
  std::ifstream in;
  // Unbuffered: the bytes go from the system straight into the buffer below,
  // which is wiped, instead of through the stream's own, which is not.
  in.rdbuf()->pubsetbuf(nullptr, 0);
  errno = 0;
  in.open(file, std::ios::binary);
  if (!in.is_open())
    throw PasswordFileError(Describe(file, std::generic_category().message(errno ? errno : EIO)));
  std::array<char, 512> buffer;
  std::string line;
  line.reserve(buffer.size());
  bool ended = false;
  while (!ended && in) {
    in.read(buffer.data(), std::streamsize(buffer.size()));
    const std::size_t got = std::size_t(in.gcount());
    std::size_t take = 0;
    while (take < got && buffer[take] != '\n') ++take;
    ended = take < got;
    AppendWiping(line, buffer.data(), take);
  }
  SecureFill(buffer.data(), buffer.size(), 0);
  if (in.bad()) {
    Wipe(line);
    throw PasswordFileError(Describe(file, "a read failed"));
  }
  while (!line.empty() && line.back() == '\r') line.pop_back();
  DropByteOrderMark(line);
  return line;
}

void DropByteOrderMark(std::string& text) {
  if (!text.starts_with(kByteOrderMark)) return;
  // Moved down in place, then the tail the move left behind is wiped.
  const std::size_t size = text.size() - kByteOrderMark.size();
  std::copy(text.begin() + kByteOrderMark.size(), text.end(), text.begin());
  SecureFill(text.data() + size, kByteOrderMark.size(), 0);
  text.resize(size);
}

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = std::uint8_t(text[i]);
    std::size_t length;
    std::uint32_t low = 0x80, high = 0xBF;  // the range of the byte after the lead
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // no overlong form
      if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // no overlong form
      if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = std::uint8_t(text[i + k]);
      if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace quillock
