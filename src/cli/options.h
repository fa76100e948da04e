#pragma once
// The command line of quillock-cli.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "jobs/algorithms.h"
#include "jobs/job.h"

namespace quillock::cli {

enum class Command { Encrypt, Decrypt, Shred, Clean, Info, Algorithms, SelfTest, Help, Version };

struct Options {
  Command command = Command::Help;
  int algorithmIndex = kAuthenticatedIndex;
  KeyStrength strength = KeyStrength::Moderate;
  SourceFileAction sourceAction = SourceFileAction::Leave;
  bool keepDate = false;
  bool hidden = false;
  bool recursive = false;
  bool yes = false;
  bool quiet = false;
  bool overwrite = false;  // a taken output name is replaced instead of skipping the file
  bool force = false;      // files with several names (hard links) are processed too
  // The most Argon2id work a container's header may ask for (decrypt, info).
  aead::KdfLimit kdfLimit = aead::DefaultKdfLimit();
  std::optional<std::filesystem::path> passwordFile;
  std::vector<std::filesystem::path> paths;
};

// Raised for a command line that cannot be run; its text is shown with the usage hint.
struct UsageError {
  std::string message;
};

Options ParseOptions(int argc, char** argv);
const char* UsageText();

}  // namespace quillock::cli
