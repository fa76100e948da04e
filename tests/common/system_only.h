#pragma once
// A test that can hold on one system only says so in its name (_LinuxOnly,
// _WindowsOnly) and starts with one of these: on the other system it is
// skipped with the reason printed, and counted as skipped, never as passed.
// Its body keeps what only compiles there inside #ifdef _WIN32 / #else.

#include <gtest/gtest.h>

#include "common/wine.h"

#ifdef _WIN32
#define QUILLOCK_LINUX_ONLY(reason) GTEST_SKIP() << "Linux only: " << (reason)
#define QUILLOCK_WINDOWS_ONLY(reason) static_cast<void>(0)
#else
#define QUILLOCK_LINUX_ONLY(reason) static_cast<void>(0)
#define QUILLOCK_WINDOWS_ONLY(reason) GTEST_SKIP() << "Windows only: " << (reason)
#endif
