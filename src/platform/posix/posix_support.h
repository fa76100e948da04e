#pragma once
// What the Linux side of the file layer shares: a stat as the layer's
// identity and times. Included only by the *_posix.cpp files.

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file.h"
#include "platform/filesystem.h"

namespace quillock::platform::posix {

FileIdentity IdentityFromStat(const struct stat& info);
FileTimes TimesFromStatx(const struct statx& info);
EntryKind KindFromMode(mode_t mode);
// Sets a name's modification time relative to a folder's descriptor
// (AT_FDCWD: the path as given), never through a link at its last step.
bool SetLastWriteTimeAt(int folder, const char* name, std::int64_t ms);

}  // namespace quillock::platform::posix
