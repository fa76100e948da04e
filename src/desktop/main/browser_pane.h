#pragma once
// The browser pane: the drives and their folders and files, where the user
// picks what every command works on; with its drive toolbar, the history of
// folders shown (Back, Next) and the recently used folders.

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QToolBar>
#include <QTreeView>
#include <functional>

#include "desktop/main/drive_model.h"

class QMenu;
class QMimeData;
class QTimer;

namespace quillock {

// True when the path names a folder (or a link to one); false for a file
// and for a path that names nothing.
bool IsDirectoryPath(const QString& path);

class TBrowserPane : public QTreeView {
  Q_OBJECT

 public:
  explicit TBrowserPane(QWidget* parent = nullptr);

  DriveModel* Model() const { return model_; }
  QString FilePath(const QModelIndex& index) const { return model_->FilePath(index); }

  // The selected items that still exist, in pane order, except that the
  // focused item and the first item exchange places.
  QModelIndexList SelectedItems() const;
  QStringList SelectedPaths() const;
  // The path of the first selected item, or empty.
  QString FirstSelectedPath() const;
  int SelectedFileSystemCount() const;
  // A top-level item: the root of a drive.
  bool IsDriveRoot(const QModelIndex& index) const { return model_->IsDriveRoot(index); }
  // A symbolic link, the Linux form of a shortcut.
  bool IsShortcut(const QModelIndex& index) const;

  // Shows a folder or file: expands the folders above it, selects it and
  // scrolls to it.
  void ShowPath(const QString& path, int preferredDrive = -1);
  QString CurrentFolder() const;

  bool CanGoBack() const { return historyPos_ > 0; }
  bool CanGoForward() const { return historyPos_ + 1 < history_.size(); }
  void GoBack();
  void GoForward();

  // Reads everything again, keeping expanded folders, selection and scroll position.
  void Refresh();

  // Shows the folder of the first path and selects the paths that lie in
  // it (only items of one folder can be selected together). Paths that name
  // nothing are passed over. False when nothing could be selected.
  bool SelectPaths(const QStringList& paths);

  // What a drop does with the modifier keys held: Shift moves, anything else
  // (Ctrl, or no key) copies.
  static Qt::DropAction DropActionFor(Qt::KeyboardModifiers modifiers);
  // The local files a drag carries.
  static QStringList DroppedPaths(const QMimeData* data);

  QStringList RecentFolders() const { return recent_; }
  void ClearRecentFolders() { recent_.clear(); }
  QMenu* PopupMenuMRU;
  void PopupMenuMRUPopup();

  // Filled by the main window.
  std::function<void(const QModelIndex& changedItem)> onChange;  // invalid: no item
  std::function<bool(const QModelIndex& item)> allowOpen;
  std::function<void(const QString& path)> openItem;
  // Some dropped files could not be copied or moved into the folder.
  std::function<void(const QString& folder)> dropFailed;
  // Commands of the main window offered on the items' context menu.
  QAction* encryptAction = nullptr;
  QAction* decryptAction = nullptr;
  QAction* deleteAction = nullptr;
  QAction* shredAction = nullptr;
  QAction* propertiesAction = nullptr;

 signals:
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
  void KeepSiblingsOnly();
  void NoteFolder(const QModelIndex& current);
  void RememberFolder(const QString& folder);
  void ShowContextMenu(const QPoint& position);
  void OnDoubleClicked(const QModelIndex& index);
  // The folder a drop at the point goes into, or an invalid index.
  QModelIndex DropFolderAt(const QPoint& point) const;
  void CollectExpanded(const QModelIndex& parent, QList<QPair<int, QString>>& expanded) const;

  DriveModel* model_;
  QStringList history_;
  int historyPos_ = -1;
  bool navigating_ = false;
  bool trimming_ = false;
  QStringList recent_;
  QPersistentModelIndex revealing_;
  QElapsedTimer revealClock_;
  // After a refresh: the item that was at the top of the view, brought back
  // there while the folders are read again, until the user scrolls.
  QString placeTop_;
  int placeDrive_ = -1;
  QElapsedTimer placeClock_;
  QTimer* placeTimer_ = nullptr;
  void HoldPlace();
};

// The drive buttons above the pane.
class TDriveToolbar : public QToolBar {
  Q_OBJECT

 public:
  TDriveToolbar(TBrowserPane* pane, QWidget* parent = nullptr);
  void Rebuild();

 private:
  TBrowserPane* pane_;
};

}  // namespace quillock
