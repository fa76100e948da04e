#pragma once
// A path as text for the windows, on every system: QFile::decodeName takes
// the narrow names of Linux only, while a Windows path holds wide characters.

#include <filesystem>

#include <QDir>
#include <QString>

namespace quillock::platform {

#ifdef _WIN32
inline QString PathText(const std::filesystem::path& path) { return QString::fromStdWString(path.native()); }
#else
// A Linux name is bytes, not always UTF-8: Qt's own decoding keeps every one.
#include <QFile>
inline QString PathText(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }
#endif

// With the system's separators, as the user sees paths.
inline QString NativePathText(const std::filesystem::path& path) { return QDir::toNativeSeparators(PathText(path)); }

}  // namespace quillock::platform
