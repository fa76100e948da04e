#pragma once
// Real processes for the tests: one that holds a file, and one that runs a
// command and collects its output and exit status. Each system has its own.

#ifdef _WIN32
#include "common/process_win32.h"
#else
#include "common/process_posix.h"
#endif
