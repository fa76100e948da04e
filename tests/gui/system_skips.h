#pragma once
// The Qt Test form of the skips in tests/common/system_only.h: a test that
// holds on Linux only, or that Wine cannot run, is skipped with the reason
// printed and counted as skipped, never as passed.

#include <QtTest>

#ifdef Q_OS_WIN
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

namespace windows_test {

inline bool RunningUnderWine() {
#ifdef Q_OS_WIN
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

}  // namespace windows_test

#ifdef Q_OS_WIN
#define QUILLOCK_QT_LINUX_ONLY(reason) QSKIP("Linux only: " reason)
#else
#define QUILLOCK_QT_LINUX_ONLY(reason) static_cast<void>(0)
#endif
#define QUILLOCK_QT_NOT_UNDER_WINE(reason) \
  if (windows_test::RunningUnderWine()) QSKIP("Wine: " reason)
// What only the settings file can show; Windows keeps the settings in the registry.
#define QUILLOCK_SETTINGS_FILE_ONLY() QUILLOCK_QT_LINUX_ONLY("the settings file; Windows keeps the settings in the registry")
