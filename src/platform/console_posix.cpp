#include "platform/console.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

namespace quillock::platform {
namespace {

std::atomic<bool> gStopRequested{false};

extern "C" void RequestStop(int) { gStopRequested = true; }

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

// Linux streams carry bytes as they are.
void PrepareStandardStreams() {}

bool IsInteractiveInput() { return ::isatty(STDIN_FILENO) != 0; }
bool IsInteractiveErrorOutput() { return ::isatty(STDERR_FILENO) != 0; }

struct EchoOff::Saved {
  termios settings{};
};

EchoOff::EchoOff() {
  termios current{};
  if (::tcgetattr(STDIN_FILENO, &current) != 0) return;
  saved_ = std::make_unique<Saved>(Saved{current});
  termios quiet = current;
  quiet.c_lflag &= ~tcflag_t(ECHO);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
}

EchoOff::~EchoOff() {
  if (saved_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_->settings);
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
