#pragma once
// Windows: a handle that holds a file, and a child process run with its
// standard streams on pipes.

#include "common/wine.h"

#include <filesystem>
#include <string>
#include <algorithm>
#include <thread>
#include <vector>

namespace quillock::testing {

// An open handle on the file, as another program would keep it: shared for
// reading and writing, or with no sharing at all when locked. Share modes
// apply to every handle alike, whichever process holds it, so holding it here
// refuses the code under test as another program would.
class FileHolder {
 public:
  FileHolder(const std::filesystem::path& path, bool exclusiveLock) {
    handle_ = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            exclusiveLock ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~FileHolder() {
    if (holding()) ::CloseHandle(handle_);
  }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  bool holding() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

namespace detail {

inline std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(std::size_t(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), size);
  return wide;
}

// One argument as the C runtime of the child splits its command line.
inline std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

inline void Drain(HANDLE from, std::string& into) {
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
  ::CloseHandle(from);
}

// Starts the child. Under load Wine now and then loses a new process before
// it has run any of its code, and says so with ERROR_INTERNAL_ERROR: nothing
// of the program ran, so starting it again changes nothing the test checks.
// Windows itself never answers so; there the first answer stands.
inline bool Start(std::wstring& line, STARTUPINFOW& startup, const std::filesystem::path& workingDir,
                  PROCESS_INFORMATION& child, DWORD& error) {
  const int attempts = RunningUnderWine() ? 5 : 1;
  for (int attempt = 1;; ++attempt) {
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                         workingDir.empty() ? nullptr : workingDir.c_str(), &startup, &child))
      return true;
    error = ::GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == attempts) return false;
    ::Sleep(DWORD(100 * attempt));
  }
}

}  // namespace detail

// Runs program with arguments (UTF-8); input goes to its standard input (a pipe, not a console).
inline RunResult Run(const std::vector<std::string>& command, const std::string& input = "",
                     const std::filesystem::path& workingDir = {}) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (!::CreatePipe(&inRead, &inWrite, &inherit, 0) || !::CreatePipe(&outRead, &outWrite, &inherit, 0) ||
      !::CreatePipe(&errRead, &errWrite, &inherit, 0))
    return {-1, {}, "no pipes for the child (error " + std::to_string(::GetLastError()) + ")"};
  for (HANDLE ours : {inWrite, outRead, errRead}) ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);

  std::wstring line;
  for (const auto& argument : command) line += (line.empty() ? L"" : L" ") + detail::Quoted(detail::Wide(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION child{};
  DWORD startError = 0;
  const bool started = detail::Start(line, startup, workingDir, child, startError);
  for (HANDLE theirs : {inRead, outWrite, errWrite}) ::CloseHandle(theirs);
  RunResult result;
  std::thread errors(detail::Drain, errRead, std::ref(result.err));
  // The input is written while the output is read: a child that writes
  // before it has read all its input (a stream, batch by batch) would
  // otherwise wait on a full pipe while the test waits on it.
  std::thread feeder([&] {
    for (std::size_t done = 0; started && done < input.size();) {
      DWORD put = 0;
      const DWORD part = DWORD(std::min<std::size_t>(input.size() - done, 1u << 20));
      if (!::WriteFile(inWrite, input.data() + done, part, &put, nullptr) || put == 0) break;
      done += put;
    }
    ::CloseHandle(inWrite);
  });
  detail::Drain(outRead, result.out);
  feeder.join();
  errors.join();
  if (!started) {
    result.err += "the program did not start (error " + std::to_string(startError) + ")";
    return result;
  }
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(child.hProcess, &code);
  result.exitCode = int(code);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  return result;
}

}  // namespace quillock::testing
