// The names of age files in the jobs: the same in every build.
#include "jobs/age_container.h"
#include "jobs/container.h"

namespace quillock {

std::filesystem::path AgeEncryptedOutputPath(const std::filesystem::path& source) {
  std::filesystem::path output = source;
  output += ".age";
  return output;
}

// Built with path operations, never through a narrow string (on Windows
// that would pass through the ANSI code page).
std::filesystem::path AgeDecryptedOutputPath(const std::filesystem::path& file) {
  const auto name = file.filename().native();
  const auto age = std::filesystem::path(".age").native();
  const bool ageExtension = name.size() > age.size() && name.compare(name.size() - age.size(), age.size(), age) == 0;
  if (!ageExtension) return DecryptedOutputPath(file);
  return file.parent_path() / name.substr(0, name.size() - age.size());
}

}  // namespace quillock
