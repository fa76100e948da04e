#pragma once

#include <filesystem>
#include <string>

namespace quillock {

// One file or folder a job did not finish, or the user should know about,
// named in the log with the reason ("  <path>: not encrypted, No space left
// on device.").
struct FileProblem {
  std::filesystem::path Path;
  std::string Text;  // the whole log line after the two leading spaces
};

}  // namespace quillock
