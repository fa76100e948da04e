// The drives of a Linux or other POSIX machine: the root folder, the home
// folder and the mounted volumes a person keeps files on.

#include <QDir>
#include <QStorageInfo>

#include "desktop/main/drive_model.h"

namespace quillock {

namespace {

// The system's own pseudo file systems and snap images are not drives.
bool isUserVolume(const QStorageInfo& volume) {
  const QString root = volume.rootPath();
  if (!volume.isValid() || !volume.isReady() || root == "/") return false;
  for (const char* system : {"/proc", "/sys", "/dev", "/boot", "/snap", "/var/snap", "/run/user"})
    if (root == system || root.startsWith(QString(system) + "/")) return false;
  if (root.startsWith("/run/") && !root.startsWith("/run/media/")) return false;
  const QByteArray type = volume.fileSystemType();
  static const QList<QByteArray> network = {"nfs",  "nfs4",       "cifs",
                                            "smb3", "fuse.sshfs", "fuse.gvfsd-fuse"};
  if (network.contains(type)) return true;
  if (type == "squashfs") return false;
  return volume.device().startsWith("/dev/");
}

}  // namespace

QList<DriveEntry> DriveModel::systemDrives() {
  QList<DriveEntry> drives;
  drives.append({"/", "File System", "drive-harddisk"});
  const QString home = QDir::homePath();
  if (home != "/") drives.append({home, "Home", "user-home"});
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!isUserVolume(volume) || volume.rootPath() == home) continue;
    const QString name =
        volume.name().isEmpty() ? QDir(volume.rootPath()).dirName() : volume.name();
    const bool network = !volume.device().startsWith("/dev/");
    drives.append({volume.rootPath(), name, network ? "folder-remote" : "drive-removable-media"});
  }
  return drives;
}

}  // namespace quillock
