#pragma once
// The Qt Test form of the skips in tests/common/system_only.h: a test that
// holds on Linux only is skipped with the reason
// printed and counted as skipped, never as passed.

#include <QtTest>

#ifdef Q_OS_WIN
#define QUILLOCK_QT_LINUX_ONLY(reason) QSKIP("Linux only: " reason)
#else
#define QUILLOCK_QT_LINUX_ONLY(reason) static_cast<void>(0)
#endif
// What only the settings file can show; Windows keeps the settings in the registry.
#define QUILLOCK_SETTINGS_FILE_ONLY() QUILLOCK_QT_LINUX_ONLY("the settings file; Windows keeps the settings in the registry")
