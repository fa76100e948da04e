#pragma once
// The console the command-line program talks to: its arguments as UTF-8,
// whether a person is typing at it, typing without echo, and Ctrl-C or a
// termination request turned into a flag a job polls.

#include <memory>
#include <string>
#include <vector>

namespace quillock::platform {

// The program's arguments in UTF-8, the program name first. On Linux they
// are argv as given; on Windows they are read from the wide-character
// command line, since argv holds only what the ANSI code page can spell.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Standard output and error carry bytes as written: no "\r\n" for "\n" on
// Windows, and UTF-8 text shown as such in a console.
void PrepareStandardStreams();

bool IsInteractiveInput();        // standard input is a terminal or console
bool IsInteractiveErrorOutput();  // standard error is a terminal or console

// While it lives, what is typed on the terminal is not shown (a password).
// Does nothing when standard input is no terminal.
class EchoOff {
 public:
  EchoOff();
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// While it lives, Ctrl-C and a termination request only set the flag that
// StopRequested reads, so a job can stop at its next chunk and leave no
// half-written output behind. The previous handling comes back afterwards.
class StopRequestScope {
 public:
  StopRequestScope();
  ~StopRequestScope();
  StopRequestScope(const StopRequestScope&) = delete;
  StopRequestScope& operator=(const StopRequestScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
bool StopRequested();

}  // namespace quillock::platform
