#pragma once
// A private folder for the fuzz targets that work on real files: made once,
// emptied after every input, removed when the fuzzer ends.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quillock::fuzz {

inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillock-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(ScratchDir()); });
    return std::filesystem::path(pattern);
  }();
  return dir;
}

inline void EmptyScratchDir() {
  for (const auto& entry : std::filesystem::directory_iterator(ScratchDir())) {
    std::filesystem::remove_all(entry.path());
  }
}

}  // namespace quillock::fuzz
