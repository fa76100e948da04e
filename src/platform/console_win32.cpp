/*
 * Gives the program its Windows console: UTF-8 arguments, untranslated streams, a prompt without
 * echo and a stop flag for work to poll. EchoOff and StopRequestScope change console state when
 * constructed and undo it when destroyed, so the effect lasts as long as the object. Between those
 * two points a control event only sets the flag, and StopRequested reports it.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>

#include "win32/win32_support.h"

#include <shellapi.h>

namespace quillock::platform {
namespace {

// Atomic because Windows calls the control handler on a thread of its own.
std::atomic<bool> gStopRequested{false};

// Ctrl-C, Ctrl-Break and closing the console window.
BOOL WINAPI RequestStop(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  gStopRequested = true;
  // TRUE keeps the default handler from ending the process; after a close event Windows still ends
  // it once the handler returns.
  return TRUE;
}

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  // The mode query fails for a file or pipe, so a redirected stream is not interactive.
  return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

std::string Utf8Of(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The size counts the terminating null: "abc" gives 4 and a string of 3. 0 means failure, 1
  // empty text.
  if (size <= 1) return {};
  std::string utf8(std::size_t(size - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // A failed split leaves wide null and the list empty, without even the program's name.
  for (int i = 0; wide && i < count; ++i) arguments.push_back(Utf8Of(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

void PrepareStandardStreams() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::SetConsoleOutputCP(CP_UTF8);
}

bool IsInteractiveInput() { return IsConsole(STD_INPUT_HANDLE); }
bool IsInteractiveErrorOutput() { return IsConsole(STD_ERROR_HANDLE); }

struct EchoOff::Saved {
  DWORD mode = 0;
};

EchoOff::EchoOff() {
  DWORD mode = 0;
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (!::GetConsoleMode(input, &mode)) return;
  saved_ = std::make_unique<Saved>(Saved{mode});
  ::SetConsoleMode(input, mode & ~DWORD(ENABLE_ECHO_INPUT));
}

EchoOff::~EchoOff() {
  if (saved_) ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), saved_->mode);
}

struct StopRequestScope::Saved {};

StopRequestScope::StopRequestScope() {
  // Cleared before the handler is installed, so a stop from an earlier scope does not linger and a
  // new one is not wiped out.
  gStopRequested = false;
  ::SetConsoleCtrlHandler(RequestStop, TRUE);
}

StopRequestScope::~StopRequestScope() { ::SetConsoleCtrlHandler(RequestStop, FALSE); }

bool StopRequested() { return gStopRequested.load(); }

}  // namespace quillock::platform
