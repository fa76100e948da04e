// quillock-cli: the command-line front end of the encryption, decryption and
// shred jobs the desktop program runs.

#include <cstdio>
#include <string>
#include <vector>

#include "base/printable_text.h"
#include "cli/age_keys.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "platform/console.h"
#include "platform/filesystem.h"
#include "platform/processors.h"

int main(int argc, char** argv) {
  using namespace quillock::cli;
  quillock::platform::PrepareStandardStreams();
  // A file size limit makes a write fail with "File too large" for that
  // file instead of ending the program with its output half written.
  quillock::platform::IgnoreFileSizeLimitSignal();
  // No more payload threads than this process may run at once.
  quillock::platform::FitPayloadThreadsToUsableProcessors();
  // The arguments as UTF-8 on every system: names in any script reach the jobs.
  std::vector<std::string> arguments = quillock::platform::CommandLineArguments(argc, argv);
  std::vector<char*> pointers;
  for (auto& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  Options options;
  try {
    options = ParseOptions(int(arguments.size()), pointers.data());
  } catch (const UsageError& error) {
    // It may quote an argument: shown escaped like every name.
    std::fprintf(stderr, "quillock-cli: %s\nTry \"quillock-cli --help\".\n", quillock::Printable(error.message).c_str());
    return kExitFailed;
  }
  switch (options.command) {
    case Command::Help: std::fputs(UsageText(), stdout); return kExitDone;
    case Command::Version: std::printf("quillock-cli %s\n", QUILLOCK_FILE_VERSION); return kExitDone;
    case Command::Encrypt:
    case Command::Decrypt: return RunJobCommand(options);
    case Command::Shred: return RunShred(options);
    case Command::Clean: return RunClean(options);
    case Command::Info: return RunInfo(options);
    case Command::Keygen: return RunKeygen(options);
    case Command::Algorithms: return RunAlgorithms();
    case Command::SelfTest: return RunSelfTest();
  }
  return kExitFailed;
}
