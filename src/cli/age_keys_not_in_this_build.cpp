// A build without the age layer: every age key option is refused.
#include <cstdio>

#include "cli/age_keys.h"
#include "cli/commands.h"

namespace quillock::cli {
namespace {
constexpr const char* kNotInThisBuild = "age files are not in this build";
}  // namespace

std::vector<std::string> ReadRecipients(const Options& options) {
  if (options.ToRecipients()) throw KeyError{kNotInThisBuild};
  return {};
}

std::vector<std::string> ReadIdentities(const Options& options) {
  if (!options.identityFiles.empty()) throw KeyError{kNotInThisBuild};
  return {};
}

int RunKeygen(const Options&) {
  std::fprintf(stderr, "quillock-cli: %s\n", kNotInThisBuild);
  return kExitFailed;
}

}  // namespace quillock::cli
