#pragma once
// Real child processes for the tests: one that holds a file, and one that
// runs a command and collects its output and exit status.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace quillock::testing {

// Another process that keeps the file open, with an exclusive lock when
// asked: what a program holding the file without sharing looks like here.
class FileHolder {
 public:
  FileHolder(const std::filesystem::path& path, bool exclusiveLock) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      const int fd = ::open(path.c_str(), O_RDWR);
      if (fd >= 0 && exclusiveLock) ::flock(fd, LOCK_EX);
      const char ok = fd >= 0 ? '1' : '0';
      (void)::write(ready[1], &ok, 1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char ok = '0';
    (void)::read(ready[0], &ok, 1);
    ::close(ready[0]);
    holding_ = ok == '1';
  }
  ~FileHolder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool holding() const { return holding_; }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs program with arguments; input goes to its standard input (not a terminal).
inline RunResult Run(const std::vector<std::string>& command, const std::string& input = "",
                     const std::filesystem::path& workingDir = {}) {
  int in[2], out[2], err[2];
  if (::pipe(in) || ::pipe(out) || ::pipe(err)) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv;
    for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  (void)::write(in[1], input.data(), input.size());
  ::close(in[1]);
  RunResult result;
  auto drain = [](int fd, std::string& into) {
    std::array<char, 4096> buffer;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) into.append(buffer.data(), std::size_t(n));
    ::close(fd);
  };
  drain(out[0], result.out);
  drain(err[0], result.err);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace quillock::testing
