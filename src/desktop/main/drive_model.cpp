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

QString DisplayPath(const QString& path) { return QDir::toNativeSeparators(path); }

// Icons and type names from the file name alone. Telling a file's kind from
// its content opens it: slow on a network folder, and an open handle of our
// own would make the jobs' in-use test see the file as taken.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }

  QIcon icon(const QFileInfo& info) const override {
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
    return info.suffix().isEmpty() ? QStringLiteral("File")
                                   : info.suffix() + QStringLiteral(" File");
  }
};

}  // namespace

DriveModel::DriveModel(QObject* parent) : QAbstractItemModel(parent) {
  markerReaders_.setMaxThreadCount(2);
  CreateSource();
  SetDrives(SystemDrives());
}

DriveModel::~DriveModel() {
  markerReaders_.clear();
  markerReaders_.waitForDone();
  // The file-system model's reader thread uses the icon provider to the end.
  delete source_;
  source_ = nullptr;
}

void DriveModel::CreateSource() {
  source_ = new QFileSystemModel(this);
  if (!iconProvider_) iconProvider_ = std::make_unique<NameOnlyIconProvider>();
  source_->setIconProvider(iconProvider_.get());
  source_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  source_->setReadOnly(false);
  source_->setRootPath("/");
  source_->sort(sortColumn_, sortOrder_);
  ConnectSource();
}

void DriveModel::ConnectSource() {
  connect(source_, &QAbstractItemModel::rowsAboutToBeInserted, this,
          &DriveModel::OnRowsAboutToBeInserted);
  connect(source_, &QAbstractItemModel::rowsInserted, this, &DriveModel::OnRowsInserted);
  connect(source_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          &DriveModel::OnRowsAboutToBeRemoved);
  connect(source_, &QAbstractItemModel::rowsRemoved, this, &DriveModel::OnRowsRemoved);
  connect(source_, &QAbstractItemModel::dataChanged, this, &DriveModel::OnDataChanged);
  connect(source_, &QAbstractItemModel::layoutAboutToBeChanged, this,
          &DriveModel::OnLayoutAboutToBeChanged);
  connect(source_, &QAbstractItemModel::layoutChanged, this, &DriveModel::OnLayoutChanged);
  connect(source_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
  connect(source_, &QAbstractItemModel::modelReset, this, [this] {
    nodes_.clear();
    driveRoots_.clear();
    for (const DriveEntry& drive : drives_) driveRoots_.append(source_->index(drive.path));
    endResetModel();
  });
  connect(source_, &QFileSystemModel::directoryLoaded, this, &DriveModel::directoryLoaded);
}

void DriveModel::SetDrives(const QList<DriveEntry>& drives) {
  beginResetModel();
  resetting_ = true;
  drives_ = drives;
  nodes_.clear();
  driveRoots_.clear();
  for (const DriveEntry& drive : drives_) driveRoots_.append(source_->index(drive.path));
  resetting_ = false;
  endResetModel();
}

void DriveModel::Reload() {
  beginResetModel();
  resetting_ = true;
  nodes_.clear();
  driveRoots_.clear();
  delete source_;
  CreateSource();
  drives_ = SystemDrives();
  for (const DriveEntry& drive : drives_) driveRoots_.append(source_->index(drive.path));
  resetting_ = false;
  endResetModel();
}

DriveModel::Node* DriveModel::NodeFor(int drive, const QModelIndex& sourceFolder) const {
  const QModelIndex folder = sourceFolder.sibling(sourceFolder.row(), 0);
  Node& node = nodes_[NodeKey{drive, folder.internalPointer()}];
  node.drive = drive;
  // A pointer of a removed folder can come back for a new one.
  if (node.source != folder) node.source = folder;
  return &node;
}

QModelIndex DriveModel::DriveRoot(int drive) const {
  return drive >= 0 && drive < driveRoots_.size() ? QModelIndex(driveRoots_[drive]) : QModelIndex();
}

int DriveModel::DriveOf(const QModelIndex& index) const {
  if (!index.isValid()) return -1;
  const auto* node = static_cast<const Node*>(index.internalPointer());
  return node ? node->drive : index.row();
}

QModelIndex DriveModel::MapToSource(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  const auto* node = static_cast<const Node*>(index.internalPointer());
  if (!node) {
    const QModelIndex root = DriveRoot(index.row());
    return root.isValid() ? root.sibling(root.row(), index.column()) : QModelIndex();
  }
  if (!node->source.isValid()) return {};
  return source_->index(index.row(), index.column(), node->source);
}

QModelIndex DriveModel::MapFromSource(const QModelIndex& source, int drive) const {
  if (!source.isValid() || drive < 0 || drive >= drives_.size()) return {};
  if (source.sibling(source.row(), 0) == driveRoots_[drive])
    return createIndex(drive, source.column(), nullptr);
  return createIndex(source.row(), source.column(), NodeFor(drive, source.parent()));
}

QModelIndex DriveModel::ProxyParent(const QModelIndex& sourceFolder, int drive) const {
  return MapFromSource(sourceFolder.sibling(sourceFolder.row(), 0), drive);
}

QList<int> DriveModel::DrivesHolding(const QModelIndex& sourceFolder) const {
  QList<int> drives;
  QList<QModelIndex> chain;
  for (QModelIndex folder = sourceFolder.sibling(sourceFolder.row(), 0); folder.isValid();
       folder = folder.parent())
    chain.append(folder);
  for (int drive = 0; drive < driveRoots_.size(); ++drive)
    if (driveRoots_[drive].isValid() && chain.contains(QModelIndex(driveRoots_[drive])))
      drives.append(drive);
  return drives;
}

QModelIndex DriveModel::IndexOfPath(const QString& path, int preferredDrive) const {
  const QString clean = QDir::cleanPath(path);
  auto holds = [&](int drive) {
    const QString root = drives_[drive].path;
    return clean == root || root == "/" || clean.startsWith(root + "/");
  };
  int best = -1;
  if (preferredDrive >= 0 && preferredDrive < drives_.size() && holds(preferredDrive))
    best = preferredDrive;
  if (best < 0) {
    for (int drive = 0; drive < drives_.size(); ++drive)
      if (holds(drive) && (best < 0 || drives_[drive].path.size() > drives_[best].path.size()))
        best = drive;
  }
  if (best < 0) return {};
  return MapFromSource(source_->index(clean), best);
}

QString DriveModel::FilePath(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  if (IsDriveRoot(index)) return drives_[index.row()].path;
  return source_->filePath(MapToSource(index));
}

bool DriveModel::IsDir(const QModelIndex& index) const {
  if (IsDriveRoot(index)) return true;
  const QModelIndex source = MapToSource(index);
  return source.isValid() && source_->isDir(source);
}

QModelIndex DriveModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= columnCount()) return {};
  if (!parent.isValid())
    return row < drives_.size() ? createIndex(row, column, nullptr) : QModelIndex();
  const QModelIndex folder = MapToSource(parent.sibling(parent.row(), 0));
  if (!folder.isValid() || row >= source_->rowCount(folder)) return {};
  return createIndex(row, column, NodeFor(DriveOf(parent), folder));
}

QModelIndex DriveModel::parent(const QModelIndex& child) const {
  const auto* node = static_cast<const Node*>(child.internalPointer());
  if (!node || !node->source.isValid()) return {};
  const QModelIndex folder = node->source;
  if (folder == driveRoots_.value(node->drive)) return createIndex(node->drive, 0, nullptr);
  return createIndex(folder.row(), 0, NodeFor(node->drive, folder.parent()));
}

int DriveModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return int(drives_.size());
  if (parent.column() > 0) return 0;
  const QModelIndex folder = MapToSource(parent);
  return folder.isValid() ? source_->rowCount(folder) : 0;
}

int DriveModel::columnCount(const QModelIndex&) const { return source_->columnCount(); }

bool DriveModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return !drives_.isEmpty();
  if (parent.column() > 0) return false;
  const QModelIndex folder = MapToSource(parent);
  return folder.isValid() && source_->hasChildren(folder);
}

QVariant DriveModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (IsDriveRoot(index) && index.column() == 0) {
    const DriveEntry& drive = drives_[index.row()];
    switch (role) {
      case Qt::DisplayRole:
        // A root ("/", "C:/") is named by its label alone; a folder shows where it is.
        return QDir(drive.path).isRoot() ? drive.label
                                         : QString("%1 (%2)").arg(drive.label, DisplayPath(drive.path));
      case Qt::EditRole:
        return drive.label;
      case Qt::DecorationRole: {
        const QIcon icon = QIcon::fromTheme(drive.iconName);
        return icon.isNull() ? source_->data(MapToSource(index), role) : QVariant(icon);
      }
      case Qt::ToolTipRole:
        return DisplayPath(drive.path);
      default:
        break;
    }
  }
  const QModelIndex source = MapToSource(index);
  if (!source.isValid()) return {};
  if ((role == Qt::ForegroundRole || role == Qt::FontRole) && !IsDriveRoot(index) &&
      IsMarkedEncrypted(index)) {
    if (role == Qt::ForegroundRole) return QColor(255, 0, 0);
    QFont bold;
    bold.setBold(true);
    return bold;
  }
  if (role == Qt::ToolTipRole && index.column() == 0) return DisplayPath(source_->filePath(source));
  return source_->data(source, role);
}

bool DriveModel::IsMarkedEncrypted(const QModelIndex& index) const {
  const QModelIndex source = MapToSource(index);
  if (!source.isValid() || source_->isDir(source)) return false;
  const QString path = source_->filePath(source);
  const QDateTime modified = source_->lastModified(source);
  const qint64 size = source_->size(source);
  const auto known = markers_.constFind(path);
  if (known != markers_.constEnd() && known->modified == modified && known->size == size)
    return known->encrypted;
  if (size < qint64(quillock::kContainerMarker.size())) {
    markers_.insert(path, Marker{modified, size, false});
    return false;
  }
  RequestMarker(path, modified, size);
  // Until the new reading arrives the item keeps the look it had.
  return known != markers_.constEnd() && known->encrypted;
}

void DriveModel::SetMarkerReadsPaused(bool paused) {
  markerReadsPaused_ = paused;
  if (paused) markerReaders_.waitForDone(kPauseWaitMs);
}

void DriveModel::RequestMarker(const QString& path, const QDateTime& modified, qint64 size) const {
  if (markerReadsPaused_ || markersPending_.contains(path)) return;
  markersPending_.insert(path);
  QPointer<DriveModel> self(const_cast<DriveModel*>(this));
  markerReaders_.start([self, path, modified, size] {
    const bool encrypted = quillock::IsEncryptedFile(std::filesystem::path(path.toStdU16String()));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, path, modified, size, encrypted] {
          if (self) self->OnMarkerRead(path, modified, size, encrypted);
        },
        Qt::QueuedConnection);
  });
}

void DriveModel::OnMarkerRead(const QString& path, const QDateTime& modified, qint64 size,
                              bool encrypted) {
  markersPending_.remove(path);
  const auto previous = markers_.constFind(path);
  const bool wasShown = previous != markers_.constEnd() && previous->encrypted;
  markers_.insert(path, Marker{modified, size, encrypted});
  if (wasShown == encrypted) return;
  const QModelIndex source = source_->index(path);
  if (!source.isValid()) return;
  const int last = columnCount() - 1;
  for (int drive : DrivesHolding(source.parent())) {
    emit dataChanged(MapFromSource(source, drive),
                     MapFromSource(source.sibling(source.row(), last), drive),
                     {Qt::ForegroundRole, Qt::FontRole});
  }
  for (int drive = 0; drive < driveRoots_.size(); ++drive)
    if (source == QModelIndex(driveRoots_[drive]))
      emit dataChanged(createIndex(drive, 0, nullptr), createIndex(drive, last, nullptr));
}

bool DriveModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (IsDriveRoot(index)) return false;
  return source_->setData(MapToSource(index), value, role);
}

Qt::ItemFlags DriveModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags flags = source_->flags(MapToSource(index));
  if (IsDriveRoot(index)) {
    flags &= ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    flags |= Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  }
  return flags;
}

QVariant DriveModel::headerData(int section, Qt::Orientation orientation, int role) const {
  return source_->headerData(section, orientation, role);
}

bool DriveModel::canFetchMore(const QModelIndex& parent) const {
  const QModelIndex folder = MapToSource(parent);
  return folder.isValid() && source_->canFetchMore(folder);
}

void DriveModel::fetchMore(const QModelIndex& parent) {
  const QModelIndex folder = MapToSource(parent);
  if (folder.isValid()) source_->fetchMore(folder);
}

void DriveModel::sort(int column, Qt::SortOrder order) {
  sortColumn_ = column;
  sortOrder_ = order;
  source_->sort(column, order);
}

QStringList DriveModel::mimeTypes() const { return source_->mimeTypes(); }

QMimeData* DriveModel::mimeData(const QModelIndexList& indexes) const {
  QModelIndexList sources;
  for (const QModelIndex& index : indexes)
    if (index.column() == 0 && !IsDriveRoot(index)) sources.append(MapToSource(index));
  return sources.isEmpty() ? nullptr : source_->mimeData(sources);
}

bool DriveModel::canDropMimeData(const QMimeData* data, Qt::DropAction /*action*/, int /*row*/,
                                 int /*column*/, const QModelIndex& parent) const {
  return parent.isValid() && IsDir(parent) && data && data->hasUrls();
}

bool DriveModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                              const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  return source_->dropMimeData(data, action, -1, -1, MapToSource(parent.sibling(parent.row(), 0)));
}

Qt::DropActions DriveModel::supportedDropActions() const { return source_->supportedDropActions(); }

Qt::DropActions DriveModel::supportedDragActions() const {
  return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

// While the model is being reset, the source's own changes are part of it.
void DriveModel::OnRowsAboutToBeInserted(const QModelIndex& parent, int first, int last) {
  if (resetting_) {
    pendingChanges_.push(0);
    return;
  }
  const QList<int> drives = DrivesHolding(parent);
  for (int drive : drives) beginInsertRows(ProxyParent(parent, drive), first, last);
  pendingChanges_.push(int(drives.size()));
}

void DriveModel::OnRowsInserted() {
  for (int n = pendingChanges_.isEmpty() ? 0 : pendingChanges_.pop(); n > 0; --n) endInsertRows();
}

void DriveModel::OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
  if (resetting_) {
    pendingChanges_.push(0);
    return;
  }
  const QList<int> drives = DrivesHolding(parent);
  for (int drive : drives) beginRemoveRows(ProxyParent(parent, drive), first, last);
  pendingChanges_.push(int(drives.size()));
}

void DriveModel::OnRowsRemoved() {
  for (int n = pendingChanges_.isEmpty() ? 0 : pendingChanges_.pop(); n > 0; --n) endRemoveRows();
}

void DriveModel::OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles) {
  if (resetting_) return;
  for (int drive : DrivesHolding(topLeft.parent()))
    emit dataChanged(MapFromSource(topLeft, drive), MapFromSource(bottomRight, drive), roles);
  for (int drive = 0; drive < driveRoots_.size(); ++drive) {
    const QModelIndex root = driveRoots_[drive];
    if (root.isValid() && root.parent() == topLeft.parent() && root.row() >= topLeft.row() &&
        root.row() <= bottomRight.row())
      emit dataChanged(createIndex(drive, topLeft.column(), nullptr),
                       createIndex(drive, bottomRight.column(), nullptr), roles);
  }
}

void DriveModel::OnLayoutAboutToBeChanged() {
  if (resetting_) return;
  emit layoutAboutToBeChanged();
  layoutPending_ = true;
  layoutProxies_ = persistentIndexList();
  layoutSources_.clear();
  for (const QModelIndex& proxy : layoutProxies_)
    layoutSources_.append({QPersistentModelIndex(MapToSource(proxy)), DriveOf(proxy)});
}

void DriveModel::OnLayoutChanged() {
  if (resetting_ || !layoutPending_) return;
  layoutPending_ = false;
  QModelIndexList moved;
  for (const auto& [source, drive] : layoutSources_)
    moved.append(source.isValid() ? MapFromSource(source, drive) : QModelIndex());
  changePersistentIndexList(layoutProxies_, moved);
  layoutProxies_.clear();
  layoutSources_.clear();
  emit layoutChanged();
}

}  // namespace quillock
