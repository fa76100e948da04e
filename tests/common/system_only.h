#pragma once
// A test that can hold on one system only says so in its name (_LinuxOnly,
// _WindowsOnly) and starts with one of these: on the other system it is
// skipped with the reason printed, and counted as skipped, never as passed.
// Its body keeps what only compiles there inside #ifdef _WIN32 / #else.

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#undef DeleteFile
#undef MoveFile
#endif

namespace quillock::testing {

// Wine runs Windows programs on Linux: what its file system cannot keep (a
// creation time) is skipped there and checked on Windows itself.
inline bool RunningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

}  // namespace quillock::testing

#ifdef _WIN32
#define QUILLOCK_LINUX_ONLY(reason) GTEST_SKIP() << "Linux only: " << (reason)
#define QUILLOCK_WINDOWS_ONLY(reason) static_cast<void>(0)
#else
#define QUILLOCK_LINUX_ONLY(reason) static_cast<void>(0)
#define QUILLOCK_WINDOWS_ONLY(reason) GTEST_SKIP() << "Windows only: " << (reason)
#endif
