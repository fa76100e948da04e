// The drives of a Windows machine: the system drive first, then the home
// folder, then every other drive letter that is ready, each named as
// Explorer names it, "Label (C:)".

#include <QDir>
#include <QStorageInfo>

#include "desktop/main/drive_model.h"

namespace quillock {

namespace {

DriveEntry entryFor(const QStorageInfo& volume) {
  const QString root = volume.rootPath();  // "C:/"
  const QString letter = QDir::toNativeSeparators(root).left(2);
  const QString label = volume.name().isEmpty() ? QStringLiteral("Local Disk") : volume.name();
  // A share mapped to a letter reports the share's UNC name as its device.
  const bool network = volume.device().startsWith("\\\\") && !volume.device().startsWith("\\\\?\\");
  return {root, label + " (" + letter + ")", network ? "folder-remote" : "drive-harddisk"};
}

}  // namespace

QList<DriveEntry> DriveModel::systemDrives() {
  QList<DriveEntry> drives;
  const QString system = QStorageInfo::root().rootPath();
  QList<QStorageInfo> others;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    if (volume.rootPath().compare(system, Qt::CaseInsensitive) == 0)
      drives.prepend(entryFor(volume));
    else
      others.append(volume);
  }
  drives.append({QDir::homePath(), "Home", "user-home"});
  for (const QStorageInfo& volume : others) drives.append(entryFor(volume));
  return drives;
}

}  // namespace quillock
