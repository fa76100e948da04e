#pragma once
// The browser pane: the drives and their folders and files, where the user
// picks what every command works on; with the history of folders shown
// (Back, Next) and the recently used folders.

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QTreeView>

#include "desktop/main/drive_model.h"

class QAction;
class QMenu;
class QMimeData;
class QTimer;

namespace quillock {

// True when the path names a folder (or a link to one); false for a file
// and for a path that names nothing.
bool isDirectoryPath(const QString& path);
// The path with one trailing separator taken off ("/" stays).
QString withoutTrailingSeparator(QString path);

class BrowserPane : public QTreeView {
  Q_OBJECT

 public:
  // The main window's commands the items' context menu offers.
  struct ItemCommands {
    QAction* encrypt = nullptr;
    QAction* decrypt = nullptr;
    QAction* remove = nullptr;
    QAction* shred = nullptr;
    QAction* properties = nullptr;
  };

  explicit BrowserPane(QWidget* parent = nullptr);

  DriveModel* driveModel() const { return m_model; }
  QString filePath(const QModelIndex& index) const { return m_model->filePath(index); }
  void setItemCommands(const ItemCommands& commands) { m_commands = commands; }

  // The selected items that still exist, in pane order, except that the
  // focused item and the first item exchange places.
  QModelIndexList selectedItems() const;
  QStringList selectedPaths() const;
  // The path of the first selected item, or empty.
  QString firstSelectedPath() const;
  int selectedFileSystemCount() const;
  // A top-level item: the root of a drive.
  bool isDriveRoot(const QModelIndex& index) const { return m_model->isDriveRoot(index); }
  // A symbolic link, the Linux form of a shortcut.
  bool isShortcut(const QModelIndex& index) const;
  // The open rule of a double-click: only a single selected file that
  // exists is opened with its application; a folder is only opened or shut.
  bool mayOpen(const QModelIndex& item) const;
  // Closes a name's editor, if one is open, leaving the name as it was: a
  // command started meanwhile works on the items as they are.
  void abandonRename();

  // Shows a folder or file: expands the folders above it, selects it and
  // scrolls to it.
  void showPath(const QString& path, int preferredDrive = -1);
  QString currentFolder() const;

  bool canGoBack() const { return m_historyPosition > 0; }
  bool canGoForward() const { return m_historyPosition + 1 < m_history.size(); }
  void goBack();
  void goForward();

  // Reads everything again, keeping expanded folders, selection and scroll position.
  void refresh();

  // Shows the folder of the first path and selects the paths that lie in
  // it (only items of one folder can be selected together). Paths that name
  // nothing are passed over. False when nothing could be selected.
  bool selectPaths(const QStringList& paths);

  // What a drop does with the modifier keys held: Shift moves, anything else
  // (Ctrl, or no key) copies.
  static Qt::DropAction dropActionFor(Qt::KeyboardModifiers modifiers);
  // The local files a drag carries.
  static QStringList droppedPaths(const QMimeData* data);

  QStringList recentFolders() const { return m_recent; }
  void clearRecentFolders() { m_recent.clear(); }
  // Fills the background menu with the recent folders (the current one
  // left out, newest first) and "Clear List...", or leaves it empty.
  void fillRecentMenu();

 signals:
  // The selection changed, at the given item (invalid: no item).
  void selectionChangedAt(const QModelIndex& item);
  // Some dropped files could not be copied or moved into the folder.
  void dropFailed(const QString& folder);
  void drivesChanged();

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  // Files dropped onto a folder are copied or moved into it; dropped
  // anywhere else in the pane they become the selection.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void keepSiblingsOnly();
  void noteFolder(const QModelIndex& current);
  void rememberFolder(const QString& folder);
  void showContextMenu(const QPoint& position);
  void openItem(const QModelIndex& index);
  void revealShownItem();
  // The folder a drop at the point goes into, or an invalid index.
  QModelIndex dropFolderAt(const QPoint& point) const;
  void collectExpanded(const QModelIndex& parent, QList<QPair<int, QString>>& expanded) const;
  void holdPlace();

  DriveModel* m_model;
  ItemCommands m_commands;
  QMenu* m_recentMenu;
  QStringList m_history;
  int m_historyPosition = -1;
  bool m_navigating = false;
  bool m_trimming = false;
  QStringList m_recent;
  QPersistentModelIndex m_revealing;
  QElapsedTimer m_revealClock;
  // After a refresh: the item that was at the top of the view, brought back
  // there while the folders are read again, until the user scrolls.
  QString m_placeTop;
  int m_placeDrive = -1;
  QElapsedTimer m_placeClock;
  QTimer* m_placeTimer = nullptr;
};

}  // namespace quillock
