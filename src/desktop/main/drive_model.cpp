/*
 * Shows one QFileSystemModel as a tree whose top rows are drives, so that a folder can appear
 * under several drives at once. An index holds a null internal pointer for a drive row, and below
 * that a Node naming the drive and the source folder; mapToSource and mapFromSource translate
 * between the two models, and the item methods work through them. Row, data and layout signals of
 * the source are repeated for each drive that holds the folder. Encryption markers are read on
 * worker threads, cached by path, and reported back through the application's event loop.
 */
#include "desktop/main/drive_model.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFont>
#include <QIcon>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <filesystem>

#include "jobs/container.h"

namespace quillock {

namespace {

// How long a pause of the marker reads waits for reads already under way.
constexpr int kPauseWaitMs = 1000;

QString displayPath(const QString& path) { return QDir::toNativeSeparators(path); }

// Icons and type names from the file name alone. Telling a file's kind from
// its content opens it: slow on a network folder, and an open handle of our
// own would make the jobs' in-use test see the file as taken.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }

  QIcon icon(const QFileInfo& info) const override {
    // Folders, and links whose target is gone, take the stock icon; the name lookup below is for
    // files.
    if (!info.isFile()) return QFileIconProvider::icon(info);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
    return icon.isNull() ? QFileIconProvider::icon(QAbstractFileIconProvider::File) : icon;
  }

  QString type(const QFileInfo& info) const override {
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    if (!mime.isDefault()) return mime.comment();
    // An unknown suffix names the type: "notes.abc" is shown as "abc File".
    return info.suffix().isEmpty() ? QStringLiteral("File")
                                   : info.suffix() + QStringLiteral(" File");
  }
};

}  // namespace

DriveModel::DriveModel(QObject* parent) : QAbstractItemModel(parent) {
  m_markerReaders.setMaxThreadCount(2);
  createSource();
  // The source must exist by now, since setDrives looks up each drive's folder in it.
  setDrives(systemDrives());
}

// Queued marker reads are dropped and running ones awaited before the members go. The source is
// deleted by hand because QObject would delete it as a child only after m_iconProvider is gone.
DriveModel::~DriveModel() {
  m_markerReaders.clear();
  m_markerReaders.waitForDone();
  // The file-system model's reader thread uses the icon provider to the end.
  delete m_source;
  m_source = nullptr;
}

void DriveModel::createSource() {
  m_source = new QFileSystemModel(this);
  if (!m_iconProvider) m_iconProvider = std::make_unique<NameOnlyIconProvider>();
  m_source->setIconProvider(m_iconProvider.get());
  m_source->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  // QFileSystemModel is read-only by default; renaming through setData and dropping files need it
  // writable.
  m_source->setReadOnly(false);
  m_source->setRootPath("/");
  // A source built by reload() starts with the order the user last chose.
  m_source->sort(m_sortColumn, m_sortOrder);
  // Connected last, so that signals from the set-up above do not reach the handlers.
  connectSource();
}

void DriveModel::connectSource() {
  connect(m_source, &QAbstractItemModel::rowsAboutToBeInserted, this,
          &DriveModel::onRowsAboutToBeInserted);
  connect(m_source, &QAbstractItemModel::rowsInserted, this, &DriveModel::onRowsInserted);
  connect(m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          &DriveModel::onRowsAboutToBeRemoved);
  connect(m_source, &QAbstractItemModel::rowsRemoved, this, &DriveModel::onRowsRemoved);
  connect(m_source, &QAbstractItemModel::dataChanged, this, &DriveModel::onDataChanged);
  connect(m_source, &QAbstractItemModel::layoutAboutToBeChanged, this,
          &DriveModel::onLayoutAboutToBeChanged);
  connect(m_source, &QAbstractItemModel::layoutChanged, this, &DriveModel::onLayoutChanged);
  connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
  // Nodes are keyed by the source's internal pointers, which a reset makes worthless, so they are
  // dropped and the drive roots are looked up again by path.
  connect(m_source, &QAbstractItemModel::modelReset, this, [this] {
    m_nodes.clear();
    m_driveRoots.clear();
    for (const DriveEntry& drive : m_drives) m_driveRoots.append(m_source->index(drive.path));
    endResetModel();
  });
  connect(m_source, &QFileSystemModel::directoryLoaded, this, &DriveModel::directoryLoaded);
}

void DriveModel::setDrives(const QList<DriveEntry>& drives) {
  beginResetModel();
  // Set until the lists are whole again: a row signal from the source in between would otherwise
  // start an insertion inside the reset.
  m_resetting = true;
  m_drives = drives;
  m_nodes.clear();
  m_driveRoots.clear();
  for (const DriveEntry& drive : m_drives) m_driveRoots.append(m_source->index(drive.path));
  m_resetting = false;
  endResetModel();
}

// Replaces the source as well, so folders are read anew, and asks the system for its drives again,
// which overrides a list given to setDrives. The markers stay, since each is checked against the
// file's time and size before use.
void DriveModel::reload() {
  beginResetModel();
  m_resetting = true;
  m_nodes.clear();
  m_driveRoots.clear();
  delete m_source;
  createSource();
  m_drives = systemDrives();
  for (const DriveEntry& drive : m_drives) m_driveRoots.append(m_source->index(drive.path));
  m_resetting = false;
  endResetModel();
}

// Returns the one Node for this drive and folder, made on first use. Its address is stored in the
// indexes handed out, so entries must stay in place until a reset clears them all.
DriveModel::Node* DriveModel::nodeFor(int drive, const QModelIndex& sourceFolder) const {
  const QModelIndex folder = sourceFolder.sibling(sourceFolder.row(), 0);
  Node& node = m_nodes[NodeKey{drive, folder.internalPointer()}];
  node.drive = drive;
  // A pointer of a removed folder can come back for a new one.
  if (node.source != folder) node.source = folder;
  return &node;
}

QModelIndex DriveModel::driveRoot(int drive) const {
  return drive >= 0 && drive < m_driveRoots.size() ? QModelIndex(m_driveRoots[drive]) : QModelIndex();
}

// A drive row has no node; its row number is the drive number. An invalid index gives -1.
int DriveModel::driveOf(const QModelIndex& index) const {
  if (!index.isValid()) return -1;
  const auto* node = static_cast<const Node*>(index.internalPointer());
  return node ? node->drive : index.row();
}

QModelIndex DriveModel::mapToSource(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  const auto* node = static_cast<const Node*>(index.internalPointer());
  if (!node) {
    const QModelIndex root = driveRoot(index.row());
    return root.isValid() ? root.sibling(root.row(), index.column()) : QModelIndex();
  }
  // The folder is gone. Without this test the invalid parent would make the row name a top-level
  // item of the source.
  if (!node->source.isValid()) return {};
  return m_source->index(index.row(), index.column(), node->source);
}

// The source item must lie in the given drive. With drives "/" and "/home/u", the folder /home/u
// becomes the top row for the second drive, but an ordinary row below /home for the first.
QModelIndex DriveModel::mapFromSource(const QModelIndex& source, int drive) const {
  if (!source.isValid() || drive < 0 || drive >= m_drives.size()) return {};
  if (source.sibling(source.row(), 0) == m_driveRoots[drive])
    return createIndex(drive, source.column(), nullptr);
  return createIndex(source.row(), source.column(), nodeFor(drive, source.parent()));
}

QModelIndex DriveModel::proxyParent(const QModelIndex& sourceFolder, int drive) const {
  return mapFromSource(sourceFolder.sibling(sourceFolder.row(), 0), drive);
}

// Collects the folder and everything above it, then picks the drives whose root is in that chain.
// With drives "/" and "/home", /home/u yields both and /usr only the first.
QList<int> DriveModel::drivesHolding(const QModelIndex& sourceFolder) const {
  QList<int> drives;
  QList<QModelIndex> chain;
  for (QModelIndex folder = sourceFolder.sibling(sourceFolder.row(), 0); folder.isValid();
       folder = folder.parent())
    chain.append(folder);
  for (int drive = 0; drive < m_driveRoots.size(); ++drive)
    if (m_driveRoots[drive].isValid() && chain.contains(QModelIndex(m_driveRoots[drive])))
      drives.append(drive);
  return drives;
}

// The preferred drive wins if it holds the path; otherwise the drive with the longest path does,
// and the earlier one on a tie. With drives "/" and "/media/usb", the path /media/usb/a goes to
// the second. A path without an index in the source gives an invalid index.
QModelIndex DriveModel::indexOfPath(const QString& path, int preferredDrive) const {
  const QString clean = QDir::cleanPath(path);
  auto holds = [&](int drive) {
    const QString root = m_drives[drive].path;
    // The added slash keeps /media/usb2 out of the drive /media/usb. "/" needs its own test,
    // because adding a slash would give "//", which no cleaned path below it starts with.
    return clean == root || root == "/" || clean.startsWith(root + "/");
  };
  int best = -1;
  if (preferredDrive >= 0 && preferredDrive < m_drives.size() && holds(preferredDrive))
    best = preferredDrive;
  if (best < 0) {
    for (int drive = 0; drive < m_drives.size(); ++drive)
      if (holds(drive) && (best < 0 || m_drives[drive].path.size() > m_drives[best].path.size()))
        best = drive;
  }
  if (best < 0) return {};
  return mapFromSource(m_source->index(clean), best);
}

QString DriveModel::filePath(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  if (isDriveRoot(index)) return m_drives[index.row()].path;
  return m_source->filePath(mapToSource(index));
}

bool DriveModel::isDir(const QModelIndex& index) const {
  if (isDriveRoot(index)) return true;
  const QModelIndex source = mapToSource(index);
  return source.isValid() && m_source->isDir(source);
}

QModelIndex DriveModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= columnCount()) return {};
  if (!parent.isValid())
    return row < m_drives.size() ? createIndex(row, column, nullptr) : QModelIndex();
  const QModelIndex folder = mapToSource(parent.sibling(parent.row(), 0));
  // The source counts the rows it has read so far, so a folder still being loaded can refuse a row
  // that exists on disk.
  if (!folder.isValid() || row >= m_source->rowCount(folder)) return {};
  return createIndex(row, column, nodeFor(driveOf(parent), folder));
}

QModelIndex DriveModel::parent(const QModelIndex& child) const {
  const auto* node = static_cast<const Node*>(child.internalPointer());
  // A null node means a drive row or an invalid child, and neither has a parent; a node whose
  // source is invalid belongs to a removed folder.
  if (!node || !node->source.isValid()) return {};
  const QModelIndex folder = node->source;
  // The climb ends at the drive's own root, although the source goes on above it.
  if (folder == m_driveRoots.value(node->drive)) return createIndex(node->drive, 0, nullptr);
  // The row is asked from the source each time, so nodes need no update when sorting moves their
  // folder.
  return createIndex(folder.row(), 0, nodeFor(node->drive, folder.parent()));
}

int DriveModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return int(m_drives.size());
  if (parent.column() > 0) return 0;
  const QModelIndex folder = mapToSource(parent);
  return folder.isValid() ? m_source->rowCount(folder) : 0;
}

int DriveModel::columnCount(const QModelIndex&) const { return m_source->columnCount(); }

// Asked of the source instead of derived from rowCount, since a folder not yet read has no rows
// but must still be expandable.
bool DriveModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return !m_drives.isEmpty();
  if (parent.column() > 0) return false;
  const QModelIndex folder = mapToSource(parent);
  return folder.isValid() && m_source->hasChildren(folder);
}

// Drive rows answer some roles of the first column themselves; whatever they leave open comes from
// the source, as it does for other items.
QVariant DriveModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (isDriveRoot(index) && index.column() == 0) {
    const DriveEntry& drive = m_drives[index.row()];
    switch (role) {
      case Qt::DisplayRole:
        // A root ("/", "C:/") is named by its label alone; a folder shows where it is.
        return QDir(drive.path).isRoot() ? drive.label
                                         : QString("%1 (%2)").arg(drive.label, displayPath(drive.path));
      case Qt::EditRole:
        return drive.label;
      case Qt::DecorationRole: {
        const QIcon icon = QIcon::fromTheme(drive.iconName);
        return icon.isNull() ? m_source->data(mapToSource(index), role) : QVariant(icon);
      }
      case Qt::ToolTipRole:
        return displayPath(drive.path);
      default:
        break;
    }
  }
  const QModelIndex source = mapToSource(index);
  if (!source.isValid()) return {};
  if ((role == Qt::ForegroundRole || role == Qt::FontRole) && !isDriveRoot(index) &&
      isMarkedEncrypted(index)) {
    if (role == Qt::ForegroundRole) return QColor(255, 0, 0);
    QFont bold;
    bold.setBold(true);
    return bold;
  }
  if (role == Qt::ToolTipRole && index.column() == 0) return displayPath(m_source->filePath(source));
  return m_source->data(source, role);
}

// Views reach this through data() while painting, so it does not open the file. A cached answer
// counts only while time and size match; otherwise a read is requested and the old look is
// returned meanwhile.
bool DriveModel::isMarkedEncrypted(const QModelIndex& index) const {
  const QModelIndex source = mapToSource(index);
  if (!source.isValid() || m_source->isDir(source)) return false;
  const QString path = m_source->filePath(source);
  const QDateTime modified = m_source->lastModified(source);
  const qint64 size = m_source->size(source);
  const auto known = m_markers.constFind(path);
  if (known != m_markers.constEnd() && known->modified == modified && known->size == size)
    return known->encrypted;
  // A file shorter than the marker cannot contain it, so the answer is known without a read.
  if (size < qint64(quillock::kContainerMarker.size())) {
    m_markers.insert(path, Marker{modified, size, false});
    return false;
  }
  requestMarker(path, modified, size);
  // Until the new reading arrives the item keeps the look it had.
  return known != m_markers.constEnd() && known->encrypted;
}

// The wait covers queued reads as well as running ones, and a read that outlasts it carries on.
// Ending the pause starts nothing by itself: skipped files are requested when data() next asks for
// them.
void DriveModel::setMarkerReadsPaused(bool paused) {
  m_markerReadsPaused = paused;
  if (paused) m_markerReaders.waitForDone(kPauseWaitMs);
}

void DriveModel::requestMarker(const QString& path, const QDateTime& modified, qint64 size) const {
  // A repaint can ask for the same file many times; the pending set keeps it to one read at a
  // time.
  if (m_markerReadsPaused || m_markersPending.contains(path)) return;
  m_markersPending.insert(path);
  QPointer<DriveModel> self(const_cast<DriveModel*>(this));
  // The worker uses only its copies of the values. The result is posted to the application
  // object's thread, where the QPointer is tested, so a model deleted in the meantime is not
  // touched.
  m_markerReaders.start([self, path, modified, size] {
    const bool encrypted = quillock::IsEncryptedFile(std::filesystem::path(path.toStdU16String()));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, path, modified, size, encrypted] {
          if (self) self->onMarkerRead(path, modified, size, encrypted);
        },
        Qt::QueuedConnection);
  });
}

// Stores the time and size seen at the request, not those of now: if the file changed during the
// read, the next isMarkedEncrypted finds a mismatch and asks again.
void DriveModel::onMarkerRead(const QString& path, const QDateTime& modified, qint64 size,
                              bool encrypted) {
  m_markersPending.remove(path);
  const auto previous = m_markers.constFind(path);
  const bool wasShown = previous != m_markers.constEnd() && previous->encrypted;
  m_markers.insert(path, Marker{modified, size, encrypted});
  // A first reading that finds no marker ends here too, since an unknown file was already shown as
  // unmarked.
  if (wasShown == encrypted) return;
  const QModelIndex source = m_source->index(path);
  if (!source.isValid()) return;
  const int last = columnCount() - 1;
  for (int drive : drivesHolding(source.parent())) {
    emit dataChanged(mapFromSource(source, drive),
                     mapFromSource(source.sibling(source.row(), last), drive),
                     {Qt::ForegroundRole, Qt::FontRole});
  }
  for (int drive = 0; drive < m_driveRoots.size(); ++drive)
    if (source == QModelIndex(m_driveRoots[drive]))
      emit dataChanged(createIndex(drive, 0, nullptr), createIndex(drive, last, nullptr));
}

bool DriveModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (isDriveRoot(index)) return false;
  return m_source->setData(mapToSource(index), value, role);
}

Qt::ItemFlags DriveModel::flags(const QModelIndex& index) const {
  // The empty area accepts drops, which lets a drag outside the items through.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags flags = m_source->flags(mapToSource(index));
  // Drives can be neither renamed nor dragged, yet they stay selectable even when the source has
  // no item for their path.
  if (isDriveRoot(index)) {
    flags &= ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    flags |= Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  }
  return flags;
}

QVariant DriveModel::headerData(int section, Qt::Orientation orientation, int role) const {
  return m_source->headerData(section, orientation, role);
}

bool DriveModel::canFetchMore(const QModelIndex& parent) const {
  const QModelIndex folder = mapToSource(parent);
  return folder.isValid() && m_source->canFetchMore(folder);
}

void DriveModel::fetchMore(const QModelIndex& parent) {
  const QModelIndex folder = mapToSource(parent);
  if (folder.isValid()) m_source->fetchMore(folder);
}

// Only the source is sorted, so the drives keep their own order.
void DriveModel::sort(int column, Qt::SortOrder order) {
  m_sortColumn = column;
  m_sortOrder = order;
  m_source->sort(column, order);
}

QStringList DriveModel::mimeTypes() const { return m_source->mimeTypes(); }

QMimeData* DriveModel::mimeData(const QModelIndexList& indexes) const {
  QModelIndexList sources;
  for (const QModelIndex& index : indexes)
    if (index.column() == 0 && !isDriveRoot(index)) sources.append(mapToSource(index));
  return sources.isEmpty() ? nullptr : m_source->mimeData(sources);
}

bool DriveModel::canDropMimeData(const QMimeData* data, Qt::DropAction /*action*/, int /*row*/,
                                 int /*column*/, const QModelIndex& parent) const {
  return parent.isValid() && isDir(parent) && data && data->hasUrls();
}

bool DriveModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                              const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  // Row and column -1 mean the drop goes onto the folder itself, not between its rows.
  return m_source->dropMimeData(data, action, -1, -1, mapToSource(parent.sibling(parent.row(), 0)));
}

Qt::DropActions DriveModel::supportedDropActions() const { return m_source->supportedDropActions(); }

Qt::DropActions DriveModel::supportedDragActions() const {
  return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

// While the model is being reset, the source's own changes are part of it.
void DriveModel::onRowsAboutToBeInserted(const QModelIndex& parent, int first, int last) {
  if (m_resetting) {
    // The zero keeps the stack paired: the matching onRowsInserted pops it and ends nothing.
    m_pendingChanges.push(0);
    return;
  }
  const QList<int> drives = drivesHolding(parent);
  // A folder shown under two drives begins two insertions and pushes 2, so onRowsInserted calls
  // endInsertRows twice.
  for (int drive : drives) beginInsertRows(proxyParent(parent, drive), first, last);
  m_pendingChanges.push(int(drives.size()));
}

void DriveModel::onRowsInserted() {
  for (int n = m_pendingChanges.isEmpty() ? 0 : m_pendingChanges.pop(); n > 0; --n) endInsertRows();
}

void DriveModel::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
  if (m_resetting) {
    m_pendingChanges.push(0);
    return;
  }
  const QList<int> drives = drivesHolding(parent);
  // Done while the source still has the rows, with the same count on the stack for onRowsRemoved.
  for (int drive : drives) beginRemoveRows(proxyParent(parent, drive), first, last);
  m_pendingChanges.push(int(drives.size()));
}

void DriveModel::onRowsRemoved() {
  for (int n = m_pendingChanges.isEmpty() ? 0 : m_pendingChanges.pop(); n > 0; --n) endRemoveRows();
}

void DriveModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles) {
  if (m_resetting) return;
  for (int drive : drivesHolding(topLeft.parent()))
    emit dataChanged(mapFromSource(topLeft, drive), mapFromSource(bottomRight, drive), roles);
  // A drive's root is also a child of its parent folder in the source. When the changed rows
  // include it, the drive row must be told separately, because that parent may lie outside the
  // drive.
  for (int drive = 0; drive < m_driveRoots.size(); ++drive) {
    const QModelIndex root = m_driveRoots[drive];
    if (root.isValid() && root.parent() == topLeft.parent() && root.row() >= topLeft.row() &&
        root.row() <= bottomRight.row())
      emit dataChanged(createIndex(drive, topLeft.column(), nullptr),
                       createIndex(drive, bottomRight.column(), nullptr), roles);
  }
}

void DriveModel::onLayoutAboutToBeChanged() {
  if (m_resetting) return;
  emit layoutAboutToBeChanged();
  m_layoutPending = true;
  m_layoutProxies = persistentIndexList();
  m_layoutSources.clear();
  // Each persistent index is paired with its source item and drive before the source reorders. The
  // source's persistent indexes then follow the items to their new rows.
  for (const QModelIndex& proxy : m_layoutProxies)
    m_layoutSources.append({QPersistentModelIndex(mapToSource(proxy)), driveOf(proxy)});
}

void DriveModel::onLayoutChanged() {
  if (m_resetting || !m_layoutPending) return;
  m_layoutPending = false;
  QModelIndexList moved;
  // Vanished items get an invalid index instead of being skipped, because both lists must match
  // position by position.
  for (const auto& [source, drive] : m_layoutSources)
    moved.append(source.isValid() ? mapFromSource(source, drive) : QModelIndex());
  changePersistentIndexList(m_layoutProxies, moved);
  m_layoutProxies.clear();
  m_layoutSources.clear();
  emit layoutChanged();
}

}  // namespace quillock
