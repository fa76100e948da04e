#include "desktop/main/browser_pane.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace quillock {

namespace {

constexpr int kRecentFolderLimit = 16;
constexpr int kRecentNameWidth = 320;
// How long a shown item is kept in view while the folders around it are read.
constexpr int kRevealMs = 2500;
constexpr int kPlaceCheckMs = 40;

QString ParentFolder(const QString& path) {
  const QFileInfo info(path);
  return info.absolutePath();
}

}  // namespace

bool IsDirectoryPath(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

TBrowserPane::TBrowserPane(QWidget* parent) : QTreeView(parent), model_(new DriveModel(this)) {
  setObjectName("TV");
  setModel(model_);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
  setUniformRowHeights(true);
  setIconSize(QSize(16, 16));
  setAllColumnsShowFocus(true);
  setSortingEnabled(true);
  sortByColumn(2, Qt::AscendingOrder);  // by type
  header()->setVisible(true);
  header()->setSectionsMovable(true);
  header()->resizeSection(0, 260);
  header()->resizeSection(1, 90);
  header()->resizeSection(2, 110);
  header()->setStretchLastSection(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The focused line can lie outside the view; the frame shows the focus then.
  setStyleSheet("QTreeView:focus { border: 1px solid palette(highlight); }");
  setAccessibleName("Files and folders");
  setAccessibleDescription(
      "The drives with their folders and files. Select what Encrypt, Decrypt, Delete and Shred "
      "work on; drop files here to select them or onto a folder to copy them there.");
  header()->setAccessibleName("File list columns");

  PopupMenuMRU = new QMenu(this);
  PopupMenuMRU->setObjectName("PopupMenuMRU");

  connect(this, &QWidget::customContextMenuRequested, this, &TBrowserPane::ShowContextMenu);
  connect(this, &QAbstractItemView::doubleClicked, this, &TBrowserPane::OnDoubleClicked);
  auto reveal = [this] {
    if (!revealing_.isValid()) return;
    if (revealClock_.elapsed() > kRevealMs) {
      revealing_ = QPersistentModelIndex();
      return;
    }
    scrollTo(revealing_);
  };
  connect(model_, &DriveModel::directoryLoaded, this, reveal);
  connect(model_, &QAbstractItemModel::layoutChanged, this, reveal, Qt::QueuedConnection);
  connect(model_, &QAbstractItemModel::rowsInserted, this, reveal, Qt::QueuedConnection);
  // Rows arrive, move and get sorted in many small steps while folders are
  // read again; a short timer puts the place back after each of them.
  placeTimer_ = new QTimer(this);
  placeTimer_->setInterval(kPlaceCheckMs);
  connect(placeTimer_, &QTimer::timeout, this, &TBrowserPane::HoldPlace);
  // Once the user scrolls, the place is theirs again.
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this] { placeTop_.clear(); });
}

// The place is kept by path: the items of the folders read again are new.
void TBrowserPane::HoldPlace() {
  const QModelIndex top =
      placeTop_.isEmpty() ? QModelIndex() : model_->IndexOfPath(placeTop_, placeDrive_);
  if (!top.isValid() || placeClock_.elapsed() > kRevealMs) {
    placeTop_.clear();
    placeTimer_->stop();
    return;
  }
  scrollTo(top, QAbstractItemView::PositionAtTop);
}

QModelIndexList TBrowserPane::SelectedItems() const {
  QModelIndexList items;
  if (!selectionModel()) return items;
  for (const QModelIndex& item : selectionModel()->selectedRows(0)) {
    if (IsDriveRoot(item) || QFileInfo::exists(FilePath(item)) ||
        QFileInfo(FilePath(item)).isSymLink())
      items.append(item);
  }
  std::sort(items.begin(), items.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  const QModelIndex focused = currentIndex().siblingAtColumn(0);
  const qsizetype at = items.indexOf(focused);
  if (at > 0) items.swapItemsAt(0, at);
  return items;
}

QStringList TBrowserPane::SelectedPaths() const {
  QStringList paths;
  for (const QModelIndex& item : SelectedItems()) paths.append(FilePath(item));
  return paths;
}

QString TBrowserPane::FirstSelectedPath() const {
  const QModelIndexList items = SelectedItems();
  return items.isEmpty() ? QString() : FilePath(items.first());
}

int TBrowserPane::SelectedFileSystemCount() const {
  return selectionModel() ? int(selectionModel()->selectedRows(0).size()) : 0;
}

bool TBrowserPane::IsShortcut(const QModelIndex& index) const {
  return !IsDriveRoot(index) && QFileInfo(FilePath(index)).isSymLink();
}

void TBrowserPane::ShowPath(const QString& path, int preferredDrive) {
  const QModelIndex item = model_->IndexOfPath(path, preferredDrive);
  if (!item.isValid()) return;
  for (QModelIndex folder = item.parent(); folder.isValid(); folder = folder.parent())
    expand(folder);
  setCurrentIndex(item);
  scrollTo(item);
  // The folders above the item are read in the background; once they are,
  // the rows above it move it down, so it is brought into view again.
  revealing_ = item;
  revealClock_.start();
}

QString TBrowserPane::CurrentFolder() const {
  return historyPos_ >= 0 ? history_[historyPos_] : QString();
}

void TBrowserPane::GoBack() {
  if (!CanGoBack()) return;
  navigating_ = true;
  ShowPath(history_[--historyPos_]);
  navigating_ = false;
}

void TBrowserPane::GoForward() {
  if (!CanGoForward()) return;
  navigating_ = true;
  ShowPath(history_[++historyPos_]);
  navigating_ = false;
}

void TBrowserPane::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeView::currentChanged(current, previous);
  if (current != revealing_) revealing_ = QPersistentModelIndex();
  NoteFolder(current);
}

// The folder of the focused item joins the history and the recent folders.
// The selection changes before the view hears of the new focus, so both
// paths come here.
void TBrowserPane::NoteFolder(const QModelIndex& current) {
  if (!current.isValid()) return;
  const QString path = FilePath(current);
  if (path.isEmpty()) return;  // a row whose folder is not read yet names no place
  const QString folder = model_->IsDir(current) ? path : ParentFolder(path);
  if (!navigating_ && (historyPos_ < 0 || history_[historyPos_] != folder)) {
    // Forward steps are dropped; on an empty history there is nothing to drop.
    history_.resize(historyPos_ + 1);
    history_.append(folder);
    historyPos_ = int(history_.size()) - 1;
  }
  RememberFolder(folder);
}

void TBrowserPane::RememberFolder(const QString& folder) {
  recent_.removeAll(folder);
  recent_.prepend(folder);
  while (recent_.size() > kRecentFolderLimit) recent_.removeLast();
}

void TBrowserPane::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected) {
  QTreeView::selectionChanged(selected, deselected);
  if (trimming_) return;
  KeepSiblingsOnly();
  NoteFolder(currentIndex());
  if (!onChange) return;
  QModelIndex changed = currentIndex().siblingAtColumn(0);
  if (!changed.isValid() || !selectionModel()->isRowSelected(changed.row(), changed.parent())) {
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    changed = rows.isEmpty() ? QModelIndex() : rows.last();
  }
  onChange(changed);
}

// Several items can be selected, but only items of one folder.
void TBrowserPane::KeepSiblingsOnly() {
  const QModelIndex anchor = currentIndex();
  if (!anchor.isValid()) return;
  QItemSelection strangers;
  for (const QModelIndex& row : selectionModel()->selectedRows(0))
    if (row.parent() != anchor.parent()) strangers.select(row, row);
  if (strangers.isEmpty()) return;
  trimming_ = true;
  selectionModel()->select(strangers, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  trimming_ = false;
}

void TBrowserPane::OnDoubleClicked(const QModelIndex& index) {
  if (!index.isValid()) return;
  const QModelIndex item = index.siblingAtColumn(0);
  if (allowOpen && allowOpen(item) && openItem) openItem(FilePath(item));
}

void TBrowserPane::ShowContextMenu(const QPoint& position) {
  const QModelIndex item = indexAt(position).siblingAtColumn(0);
  if (!item.isValid()) {
    PopupMenuMRUPopup();
    if (!PopupMenuMRU->isEmpty()) PopupMenuMRU->popup(viewport()->mapToGlobal(position));
    return;
  }
  if (!selectionModel()->isRowSelected(item.row(), item.parent())) setCurrentIndex(item);

  QMenu menu(this);
  QAction* open = menu.addAction(QIcon::fromTheme("document-open"), "Open");
  connect(open, &QAction::triggered, this, [this, item] {
    if (model_->IsDir(item))
      setExpanded(item, !isExpanded(item));
    else if (openItem)
      openItem(FilePath(item));
  });
  menu.addSeparator();
  for (QAction* command : {encryptAction, decryptAction})
    if (command) menu.addAction(command);
  menu.addSeparator();
  for (QAction* command : {deleteAction, shredAction})
    if (command) menu.addAction(command);
  menu.addSeparator();
  QAction* rename = menu.addAction(QIcon::fromTheme("edit-rename"), "Rename");
  rename->setEnabled(model_->flags(item) & Qt::ItemIsEditable);
  connect(rename, &QAction::triggered, this, [this, item] { edit(item); });
  if (propertiesAction) {
    menu.addSeparator();
    menu.addAction(propertiesAction);
  }
  menu.exec(viewport()->mapToGlobal(position));
}

void TBrowserPane::PopupMenuMRUPopup() {
  PopupMenuMRU->clear();
  const QString current = CurrentFolder();
  const QFontMetrics metrics(PopupMenuMRU->font());
  for (const QString& folder : recent_) {
    if (folder == current) continue;
    QAction* entry = PopupMenuMRU->addAction(
        QIcon::fromTheme("folder", style()->standardIcon(QStyle::SP_DirIcon)),
        metrics.elidedText(QDir::toNativeSeparators(folder), Qt::ElideRight, kRecentNameWidth));
    entry->setData(folder);  // the whole path, where the text may be cut short
    connect(entry, &QAction::triggered, this, [this, folder] { ShowPath(folder); });
  }
  if (PopupMenuMRU->isEmpty()) return;
  PopupMenuMRU->addSeparator();
  QAction* clear = PopupMenuMRU->addAction("Clear List...");
  connect(clear, &QAction::triggered, this, [this] { ClearRecentFolders(); });
}

bool TBrowserPane::SelectPaths(const QStringList& paths) {
  QModelIndex first;
  for (const QString& path : paths) {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) continue;
    first = model_->IndexOfPath(QFileInfo(path).absoluteFilePath());
    if (first.isValid()) break;
  }
  if (!first.isValid()) return false;
  ShowPath(FilePath(first));
  for (const QString& path : paths) {
    const QModelIndex item = model_->IndexOfPath(QFileInfo(path).absoluteFilePath());
    if (item.isValid() && item != first && item.parent() == first.parent())
      selectionModel()->select(item, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  return true;
}

Qt::DropAction TBrowserPane::DropActionFor(Qt::KeyboardModifiers modifiers) {
  return (modifiers & Qt::ShiftModifier) && !(modifiers & Qt::ControlModifier) ? Qt::MoveAction
                                                                                : Qt::CopyAction;
}

QStringList TBrowserPane::DroppedPaths(const QMimeData* data) {
  QStringList paths;
  if (!data) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  return paths;
}

QModelIndex TBrowserPane::DropFolderAt(const QPoint& point) const {
  const QModelIndex item = indexAt(point).siblingAtColumn(0);
  return item.isValid() && model_->IsDir(item) ? item : QModelIndex();
}

void TBrowserPane::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedPaths(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->setDropAction(DropActionFor(event->modifiers()));
  event->accept();
}

void TBrowserPane::dragMoveEvent(QDragMoveEvent* event) {
  QTreeView::dragMoveEvent(event);  // scrolling and the drop indicator
  if (DroppedPaths(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  // Onto a folder the drag shows copy or move; elsewhere it only selects,
  // which must not let the source delete its files.
  const bool intoFolder = DropFolderAt(event->position().toPoint()).isValid();
  event->setDropAction(intoFolder ? DropActionFor(event->modifiers()) : Qt::CopyAction);
  event->accept();
}

void TBrowserPane::dropEvent(QDropEvent* event) {
  const QStringList paths = DroppedPaths(event->mimeData());
  if (paths.isEmpty()) {
    event->ignore();
    return;
  }
  const QModelIndex folder = DropFolderAt(event->position().toPoint());
  if (!folder.isValid()) {
    SelectPaths(paths);
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return;
  }
  const Qt::DropAction action = DropActionFor(event->modifiers());
  const bool done = model_->dropMimeData(event->mimeData(), action, -1, -1, folder);
  event->setDropAction(action);
  event->accept();
  if (!done && dropFailed) dropFailed(FilePath(folder));
  stopAutoScroll();
  setState(NoState);
  viewport()->update();
}

void TBrowserPane::CollectExpanded(const QModelIndex& parent,
                                   QList<QPair<int, QString>>& expanded) const {
  for (int row = 0; row < model_->rowCount(parent); ++row) {
    const QModelIndex item = model_->index(row, 0, parent);
    if (!isExpanded(item)) continue;
    expanded.append({model_->DriveOf(item), FilePath(item)});
    CollectExpanded(item, expanded);
  }
}

void TBrowserPane::Refresh() {
  QList<QPair<int, QString>> expanded;
  CollectExpanded(QModelIndex(), expanded);
  QList<QPair<int, QString>> selected;
  for (const QModelIndex& item : selectionModel()->selectedRows(0))
    selected.append({model_->DriveOf(item), FilePath(item)});
  const QModelIndex current = currentIndex().siblingAtColumn(0);
  const QPair<int, QString> focused{model_->DriveOf(current), FilePath(current)};
  const QModelIndex top = indexAt(QPoint(1, 1)).siblingAtColumn(0);
  const QPair<int, QString> topItem{model_->DriveOf(top), FilePath(top)};

  navigating_ = true;
  trimming_ = true;
  model_->Reload();
  for (const auto& [drive, path] : expanded) expand(model_->IndexOfPath(path, drive));
  if (!focused.second.isEmpty())
    selectionModel()->setCurrentIndex(model_->IndexOfPath(focused.second, focused.first),
                                      QItemSelectionModel::NoUpdate);
  for (const auto& [drive, path] : selected) {
    const QModelIndex item = model_->IndexOfPath(path, drive);
    if (item.isValid())
      selectionModel()->select(item, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  trimming_ = false;
  navigating_ = false;

  // Folders fill in as they are read, which moves the rows; the item that
  // was at the top is put back there each time.
  revealing_ = QPersistentModelIndex();
  placeTop_ = top.isValid() ? topItem.second : QString();
  placeDrive_ = topItem.first;
  placeClock_.start();
  placeTimer_->start();
  HoldPlace();
  emit drivesChanged();
}

TDriveToolbar::TDriveToolbar(TBrowserPane* pane, QWidget* parent) : QToolBar(parent), pane_(pane) {
  setObjectName("VirtualDriveToolbar1");
  setIconSize(QSize(16, 16));
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setMovable(false);
  Rebuild();
  connect(pane, &TBrowserPane::drivesChanged, this, &TDriveToolbar::Rebuild);
}

void TDriveToolbar::Rebuild() {
  clear();
  QAction* caption = addAction(" Drives");
  caption->setEnabled(false);
  const QList<DriveEntry>& drives = pane_->Model()->Drives();
  for (int drive = 0; drive < drives.size(); ++drive) {
    const DriveEntry entry = drives[drive];
    QIcon icon = QIcon::fromTheme(entry.iconName);
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    QAction* button = addAction(icon, entry.label);
    button->setToolTip(QDir::toNativeSeparators(entry.path));
    connect(button, &QAction::triggered, pane_, [this, entry, drive] {
      pane_->ShowPath(entry.path, drive);
      pane_->expand(pane_->currentIndex());
    });
    if (auto* tool = qobject_cast<QToolButton*>(widgetForAction(button))) {
      tool->setAutoRaise(true);
      tool->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(tool, &QWidget::customContextMenuRequested, tool,
              [this, tool, entry, drive](QPoint at) {
                QMenu menu;
                menu.addAction("Open", pane_,
                               [this, entry, drive] { pane_->ShowPath(entry.path, drive); });
                if (pane_->openItem)
                  menu.addAction("Open in File Manager", pane_,
                                 [this, entry] { pane_->openItem(entry.path); });
                menu.exec(tool->mapToGlobal(at));
              });
    }
  }
}

}  // namespace quillock
