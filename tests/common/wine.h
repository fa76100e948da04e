#pragma once
// <windows.h> for the tests, without the macros that would rename the
// project's own functions, and whether the program runs under Wine.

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
