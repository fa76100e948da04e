#pragma once
// quillock-cli run as a user runs it, for the CLI's tests: its arguments, its
// standard input, and what it printed with its exit status.

#include <string>
#include <vector>

#include "common/process.h"

namespace quillock::testing {

inline RunResult Cli(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), QUILLOCK_CLI_PATH);
  return Run(args, input);
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace quillock::testing
