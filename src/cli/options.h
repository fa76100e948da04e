#pragma once
// The command line of quillock-cli.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "jobs/algorithms.h"
#include "jobs/job.h"

namespace quillock::cli {

enum class Command { Encrypt, Decrypt, Shred, Clean, Info, Keygen, Algorithms, SelfTest, Help, Version };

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
  // age files (c2sp.org/age): encryption to recipients ("age1...", given
  // or read from recipients files) or, with -a age, to the password as a
  // passphrase; ASCII armor; identity files to decrypt with.
  bool age = false;
  std::vector<std::string> recipients;
  std::vector<std::filesystem::path> recipientsFiles;
  bool armor = false;
  std::vector<std::filesystem::path> identityFiles;
  // -o: where the one input's output goes ("-": standard output).
  std::optional<std::filesystem::path> output;
  bool publicKey = false;  // keygen -y: the recipient of an identity file
  std::vector<std::filesystem::path> paths;

  bool ToRecipients() const { return !recipients.empty() || !recipientsFiles.empty(); }
  // The input is standard input, or the output goes somewhere of its own:
  // the file is read and written as one stream, not by a job in place.
  bool Streamed() const {
    return output.has_value() || (paths.size() == 1 && paths.front() == "-");
  }
};

// Raised for a command line that cannot be run; its text is shown with the usage hint.
struct UsageError {
  std::string message;
};

Options ParseOptions(int argc, char** argv);
const char* UsageText();

}  // namespace quillock::cli
