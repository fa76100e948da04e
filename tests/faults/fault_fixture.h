#pragma once
// What the fault tests share: the real command-line program run on real
// files, a job left running in the background while the test interferes with
// it, and the checks that a user's bytes survived.

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/process.h"
#include "common/temp_dir.h"

namespace quillock::faults {
namespace fs = std::filesystem;
using quillock::testing::RunResult;

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

inline bool RunningAsRoot() { return ::geteuid() == 0; }

// The unprivileged user the permission cases run as when the tests run as
// root (root reads and deletes everything, so it would show nothing).
inline std::vector<std::string> AsUnprivileged(std::vector<std::string> command) {
  if (!RunningAsRoot()) return command;
  command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  return command;
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether path holds exactly text. A large file is not read, so a failure
// never prints hundreds of megabytes.
inline bool HoldsText(const fs::path& path, const std::string& text) {
  std::error_code error;
  return fs::file_size(path, error) == text.size() && !error && ReadText(path) == text;
}

// ---- files whose bytes can be checked without keeping a copy -----------------

// A file's bytes from a seed: written once, compared later by generating them
// again, so large files need no second copy on the disk.
class GeneratedBytes {
 public:
  static constexpr std::size_t kBlock = 1 << 20;

  GeneratedBytes(std::uint64_t size, std::uint64_t seed) : size_(size), seed_(seed) {}

  void WriteTo(const fs::path& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    Walk([&](const char* block, std::size_t n) {
      out.write(block, std::streamsize(n));
      return true;
    });
  }

  bool Matches(const fs::path& path) const {
    std::error_code error;
    if (fs::is_symlink(path, error) || !fs::is_regular_file(path, error) || fs::file_size(path, error) != size_)
      return false;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> read(kBlock);
    return Walk([&](const char* block, std::size_t n) {
      in.read(read.data(), std::streamsize(n));
      return std::size_t(in.gcount()) == n && std::equal(block, block + n, read.data());
    });
  }

  std::uint64_t size() const { return size_; }

 private:
  template <class Step>
  bool Walk(Step step) const {
    std::mt19937_64 random(seed_);
    std::vector<std::uint64_t> block(kBlock / 8);
    for (std::uint64_t done = 0; done < size_;) {
      for (auto& word : block) word = random();
      const std::size_t n = std::size_t(std::min<std::uint64_t>(kBlock, size_ - done));
      if (!step(reinterpret_cast<const char*>(block.data()), n)) return false;
      done += n;
    }
    return true;
  }

  std::uint64_t size_;
  std::uint64_t seed_;
};

// ---- staging files ------------------------------------------------------------

// ".quillock-" and 16 hexadecimal digits, ".tmp": an output still being written.
inline bool IsStagingName(const std::string& name) {
  return name.size() == 30 && name.starts_with(".quillock-") && name.ends_with(".tmp");
}

inline std::vector<fs::path> StagingFilesIn(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (IsStagingName(it->path().filename().string())) found.push_back(it->path());
  return found;
}

// ---- a job left running ---------------------------------------------------------

// The program started without waiting for it; its messages go to a file so
// that a long job never blocks on a full pipe.
class BackgroundRun {
 public:
  BackgroundRun(const std::vector<std::string>& command, const fs::path& messages) : messages_(messages) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    const int log = ::open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = ::open("/dev/null", O_RDONLY);
    ::dup2(none, 0);
    ::dup2(log, 1);
    ::dup2(log, 2);
    std::vector<char*> argv;
    for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ~BackgroundRun() {
    if (Running()) Kill();
    Wait();
  }
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  bool Running() {
    if (reaped_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    Reaped(status);
    return false;
  }
  void Kill() { ::kill(pid_, SIGKILL); }
  pid_t Pid() const { return pid_; }
  // The exit status; -1 when a signal ended it.
  int Wait() {
    if (!reaped_) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      Reaped(status);
    }
    return exitCode_;
  }
  std::string Messages() const { return ReadText(messages_); }

  // Polls until the job has created its staging file in folder: from then on
  // it has the source open and is writing its output. False when it ended
  // first.
  bool WaitForStaging(const fs::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!StagingFilesIn(folder).empty()) return true;
      if (!Running()) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
  }

 private:
  void Reaped(int status) {
    reaped_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path messages_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int exitCode_ = -1;
};

// ---- the fixture ---------------------------------------------------------------

// The extension an output of the command takes beside its source (a
// decryption's source here never ends in ".enc" or ".age").
inline std::string OutputExtension(const std::string& command, const std::string& algorithm) {
  if (command == "decrypt") return ".dec";
  return algorithm == "age" ? ".age" : ".enc";
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override { quillock::testing::WriteFile(PasswordPath(), std::string("correct horse\n")); }

  fs::path PasswordPath() const { return dir / "pw"; }

  // The program with its arguments, as given.
  static std::vector<std::string> Command(std::vector<std::string> args) {
    args.insert(args.begin(), QUILLOCK_CLI_PATH);
    return args;
  }
  static RunResult Cli(std::vector<std::string> args) { return quillock::testing::Run(Command(std::move(args))); }

  // encrypt or decrypt, quiet, with the password file and (to encrypt) the
  // fast key derivation, or to the test's age recipient; a decryption also
  // gets the test's age identity once one was made. args follow.
  std::vector<std::string> JobArgs(const std::string& command, std::vector<std::string> args) const {
    const bool toRecipient = std::find(args.begin(), args.end(), "--recipient") != args.end();
    std::vector<std::string> all{command, "-q"};
    if (!toRecipient) all.insert(all.end(), {"--password-file", PasswordPath().string()});
    if (command == "encrypt" && !toRecipient) all.insert(all.end(), {"--kdf", "interactive"});
    if (command == "decrypt" && fs::exists(IdentityPath())) all.insert(all.end(), {"-i", IdentityPath().string()});
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  // What chooses a format to encrypt with: "-a" and its name, or for "age"
  // the test's age recipient (its identity made on first use).
  std::vector<std::string> AlgorithmArgs(const std::string& algorithm) const {
    if (algorithm != "age") return {"-a", algorithm};
    if (!fs::exists(IdentityPath())) EXPECT_EQ(Cli({"keygen", "-o", IdentityPath().string()}).exitCode, 0);
    const std::string recipient = Cli({"keygen", "-y", IdentityPath().string()}).out;
    return {"--recipient", recipient.substr(0, recipient.find('\n'))};
  }
  fs::path IdentityPath() const { return dir / "age-identity.txt"; }

  RunResult Job(const std::string& command, std::vector<std::string> args) const {
    return Cli(JobArgs(command, std::move(args)));
  }

  // A container of the file's bytes under its own name.
  void EncryptInPlace(const fs::path& file, const std::string& algorithm = "aead") const {
    std::vector<std::string> args = AlgorithmArgs(algorithm);
    args.insert(args.end(), {"-s", "delete", file.string()});
    const auto run = Job("encrypt", args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }

  // Whether container decrypts to bytes: decrypted from a copy, so the
  // container itself stays as it is.
  bool DecryptsTo(const fs::path& container, const GeneratedBytes& bytes, const std::string& copyName = "check") const {
    const fs::path copy = dir / copyName;
    std::error_code error;
    fs::remove(copy, error);
    if (!fs::copy_file(container, copy, error)) return false;
    const bool ok = Job("decrypt", {"-s", "delete", copy.string()}).exitCode == 0 && bytes.Matches(copy);
    fs::remove(copy, error);
    return ok;
  }

  quillock::testing::TempDir dir;
};

}  // namespace quillock::faults
