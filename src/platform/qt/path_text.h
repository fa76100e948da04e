#pragma once
// A path as text for the windows, on every system: QFile::decodeName takes
// the narrow names of Linux only, while a Windows path holds wide characters.

#include <filesystem>

#include <QDir>
#include <QString>

namespace quillock::platform {

inline QString PathText(const std::filesystem::path& path) { return QString::fromStdU16String(path.u16string()); }

// With the system's separators, as the user sees paths.
inline QString NativePathText(const std::filesystem::path& path) { return QDir::toNativeSeparators(PathText(path)); }

}  // namespace quillock::platform
