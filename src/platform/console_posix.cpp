#include "platform/console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

namespace quillock::platform {
namespace {

std::atomic<bool> gStopRequested{false};

extern "C" void RequestStop(int) { gStopRequested = true; }

// The terminal's settings from before a no-echo prompt, for the handler.
termios gSavedTerminal{};

// Ctrl-C or a kill while the echo is off: the terminal gets its echo back
// before the signal ends the program as it would have without the prompt.
// Only async-signal-safe calls here.
extern "C" void RestoreEchoAndDie(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

// Linux streams carry bytes as they are. A pipe on standard input or
// output gets a buffer of 1 MiB, the most an unprivileged process may ask
// for, instead of 64 KiB: a stream (tar c | quillock-cli encrypt -) moves
// a batch of chunks per wake-up of the other side instead of a chunk, which
// halves the time a large stream takes. A pipe that keeps its size (a
// lower system limit) only keeps that speed.
void PrepareStandardStreams() {
  constexpr int kPipeBytes = 1 << 20;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) (void)::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
  }
}

bool IsInteractiveInput() { return ::isatty(STDIN_FILENO) != 0; }
bool IsInteractiveErrorOutput() { return ::isatty(STDERR_FILENO) != 0; }

struct EchoOff::Saved {
  termios settings{};
  struct sigaction interrupt {}, terminate {};
};

EchoOff::EchoOff() {
  termios current{};
  if (::tcgetattr(STDIN_FILENO, &current) != 0) return;
  saved_ = std::make_unique<Saved>();
  saved_->settings = current;
  gSavedTerminal = current;
  struct sigaction restore {};
  restore.sa_handler = RestoreEchoAndDie;
  ::sigemptyset(&restore.sa_mask);
  ::sigaction(SIGINT, &restore, &saved_->interrupt);
  ::sigaction(SIGTERM, &restore, &saved_->terminate);
  termios quiet = current;
  quiet.c_lflag &= ~tcflag_t(ECHO);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
}

EchoOff::~EchoOff() {
  if (!saved_) return;
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_->settings);
  ::sigaction(SIGINT, &saved_->interrupt, nullptr);
  ::sigaction(SIGTERM, &saved_->terminate, nullptr);
}

struct StopRequestScope::Saved {
  struct sigaction interrupt {}, terminate {};
};

StopRequestScope::StopRequestScope() : saved_(std::make_unique<Saved>()) {
  gStopRequested = false;
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &saved_->interrupt);
  ::sigaction(SIGTERM, &action, &saved_->terminate);
}

StopRequestScope::~StopRequestScope() {
  ::sigaction(SIGINT, &saved_->interrupt, nullptr);
  ::sigaction(SIGTERM, &saved_->terminate, nullptr);
}

bool StopRequested() { return gStopRequested.load(); }

}  // namespace quillock::platform
