#pragma once
// Paths from and to UTF-8 text. On Windows a path built from a narrow string
// reads it in the ANSI code page and loses every other character; going
// through char8_t makes the text UTF-8 on every system.

#include <filesystem>
#include <string>
#include <string_view>

namespace quillock::platform {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace quillock::platform
