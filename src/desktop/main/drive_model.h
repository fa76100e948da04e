#pragma once
// The tree behind the browser pane: the drives (the root folder, the home
// folder and the mounted volumes) as top-level items, each showing its part
// of one QFileSystemModel. A folder that lies under two drives (the home
// folder is under the root folder too) appears under both, so an item of
// this model is a pair of a drive and a source item.
//
// The model also marks encrypted containers in red bold. Reading a file's
// marker on a slow or network folder can take long, so markers are read by
// a worker and kept in a small cache keyed by path, time and size; painting
// only ever looks at the cache.

#include <QAbstractItemModel>
#include <QDateTime>
#include <QHash>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStack>
#include <QThreadPool>
#include <memory>
#include <unordered_map>

class QAbstractFileIconProvider;
class QFileSystemModel;

namespace quillock {

struct DriveEntry {
  QString path;   // "/" or a drive letter, the home folder, a mount point
  QString label;  // what the pane and the drive toolbar show
  QString iconName;
};

class DriveModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit DriveModel(QObject* parent = nullptr);
  ~DriveModel() override;

  // The drives of this machine: the root folder, the home folder and the
  // mounted volumes that hold real file systems.
  static QList<DriveEntry> systemDrives();

  void setDrives(const QList<DriveEntry>& drives);
  const QList<DriveEntry>& drives() const { return m_drives; }
  // Builds the file-system model anew, so everything is read again.
  void reload();

  QFileSystemModel* sourceModel() const { return m_source; }
  QModelIndex mapToSource(const QModelIndex& index) const;
  QModelIndex mapFromSource(const QModelIndex& source, int drive) const;
  // The item of a path under the drive that holds it most closely (or under
  // the given drive when the path lies there).
  QModelIndex indexOfPath(const QString& path, int preferredDrive = -1) const;
  QString filePath(const QModelIndex& index) const;
  bool isDir(const QModelIndex& index) const;
  bool isDriveRoot(const QModelIndex& index) const {
    return index.isValid() && !index.internalPointer();
  }
  int driveOf(const QModelIndex& index) const;
  // What the marker cache knows now; false while the file is still being read.
  bool isMarkedEncrypted(const QModelIndex& index) const;
  // While a job runs no marker is read: our own open handle would make its
  // in-use test see a file as taken.
  void setMarkerReadsPaused(bool paused);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  void sort(int column, Qt::SortOrder order) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;
  Qt::DropActions supportedDropActions() const override;
  Qt::DropActions supportedDragActions() const override;

 signals:
  // A folder's contents were read (as QFileSystemModel::directoryLoaded).
  void directoryLoaded(const QString& path);

 private:
  // A source folder seen under one drive; items below it point at it.
  struct Node {
    int drive;
    QPersistentModelIndex source;
  };
  struct NodeKey {
    int drive;
    const void* source;
    bool operator==(const NodeKey&) const = default;
  };
  struct NodeKeyHash {
    std::size_t operator()(const NodeKey& key) const {
      return std::hash<const void*>()(key.source) * 31 + std::size_t(key.drive);
    }
  };
  struct Marker {
    QDateTime modified;
    qint64 size = -1;
    bool encrypted = false;
  };

  void createSource();
  void connectSource();
  Node* nodeFor(int drive, const QModelIndex& sourceFolder) const;
  QModelIndex driveRoot(int drive) const;
  QList<int> drivesHolding(const QModelIndex& sourceFolder) const;
  QModelIndex proxyParent(const QModelIndex& sourceFolder, int drive) const;

  void onRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
  void onRowsInserted();
  void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
  void onRowsRemoved();
  void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles);
  void onLayoutAboutToBeChanged();
  void onLayoutChanged();
  void onMarkerRead(const QString& path, const QDateTime& modified, qint64 size, bool encrypted);
  void requestMarker(const QString& path, const QDateTime& modified, qint64 size) const;

  QFileSystemModel* m_source = nullptr;
  QList<DriveEntry> m_drives;
  QList<QPersistentModelIndex> m_driveRoots;
  mutable std::unordered_map<NodeKey, Node, NodeKeyHash> m_nodes;
  QStack<int> m_pendingChanges;
  QModelIndexList m_layoutProxies;
  QList<QPair<QPersistentModelIndex, int>> m_layoutSources;
  bool m_resetting = false;
  bool m_layoutPending = false;
  int m_sortColumn = 2;
  Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

  mutable QHash<QString, Marker> m_markers;
  mutable QSet<QString> m_markersPending;
  mutable QThreadPool m_markerReaders;
  bool m_markerReadsPaused = false;
  std::unique_ptr<QAbstractFileIconProvider> m_iconProvider;
};

}  // namespace quillock
