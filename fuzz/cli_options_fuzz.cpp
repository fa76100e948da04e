// The CLI's option parser: the input is an argument list, the arguments
// separated by zero bytes. Every input either parses or raises UsageError.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMaxArguments = 64;
  std::vector<std::string> arguments{"quillock-cli"};
  std::string current;
  for (std::size_t i = 0; i < size && arguments.size() < kMaxArguments; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += char(data[i]);
    }
  }
  if (!current.empty()) arguments.push_back(current);

  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  try {
    const quillock::cli::Options options = quillock::cli::ParseOptions(int(arguments.size()), argv.data());
    if (options.algorithmIndex < 0) std::abort();
  } catch (const quillock::cli::UsageError& error) {
    if (error.message.empty()) std::abort();  // the usage hint always says what is wrong
  }
  return 0;
}
