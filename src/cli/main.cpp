// quillock-cli: the command-line front end of the encryption, decryption and
// shred jobs the desktop program runs.

#include <cstdio>

#include "cli/commands.h"
#include "cli/options.h"

int main(int argc, char** argv) {
  using namespace quillock::cli;
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "quillock-cli: %s\nTry \"quillock-cli --help\".\n", error.message.c_str());
    return kExitFailed;
  }
  switch (options.command) {
    case Command::Help: std::fputs(UsageText(), stdout); return kExitDone;
    case Command::Version: std::printf("quillock-cli %s\n", QUILLOCK_FILE_VERSION); return kExitDone;
    case Command::Encrypt:
    case Command::Decrypt: return RunJobCommand(options);
    case Command::Shred: return RunShred(options);
    case Command::Info: return RunInfo(options);
    case Command::Algorithms: return RunAlgorithms();
    case Command::SelfTest: return RunSelfTest();
  }
  return kExitFailed;
}
