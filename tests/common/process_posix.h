#pragma once
// Real child processes for the tests: one that holds a file, and one that
// runs a command and collects its output and exit status.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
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
  // The input is written while the output is read: a child that writes
  // before it has read all its input (a stream, batch by batch) would
  // otherwise wait on a full pipe while the test waits on it. A child that
  // ends without reading all of it only ends the writing (no SIGPIPE).
  ::signal(SIGPIPE, SIG_IGN);
  std::thread feeder([fd = in[1], &input] {
    for (std::size_t done = 0; done < input.size();) {
      const ssize_t n = ::write(fd, input.data() + done, input.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += std::size_t(n);
    }
    ::close(fd);
  });
  RunResult result;
  std::array<pollfd, 2> outputs{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
  std::array<std::string*, 2> into{&result.out, &result.err};
  for (int open = 2; open > 0;) {
    if (::poll(outputs.data(), outputs.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      if (outputs[i].fd < 0 || outputs[i].revents == 0) continue;
      std::array<char, 65536> buffer;
      const ssize_t n = ::read(outputs[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        into[i]->append(buffer.data(), std::size_t(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(outputs[i].fd);
        outputs[i].fd = -1;
        --open;
      }
    }
  }
  feeder.join();
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace quillock::testing
