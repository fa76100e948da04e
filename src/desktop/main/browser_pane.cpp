/*
 * Shows drives, folders and files as a tree and keeps selection, history and recent folders in
 * step with it. Reading the tree again makes new items, so whatever must outlast that is held as a
 * path and looked up through the model's indexOfPath(). Focus and selection changes both end in
 * noteFolder(), which feeds history and recent folders. While the pane changes the tree itself,
 * m_navigating holds back history entries and m_trimming holds back the selection handling. Two
 * timed helpers fight moving rows: revealShownItem() after showPath(), holdPlace() after
 * refresh().
 */
#include "desktop/main/browser_pane.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "desktop/common/shell.h"

namespace quillock {

namespace {

constexpr int kRecentFolderLimit = 16;
constexpr int kRecentNameWidth = 320;
// How long a shown item is kept in view while the folders around it are read.
constexpr int kRevealMs = 2500;
// At this step the place is put back some 62 times at most before the 2500 ms run out.
constexpr int kPlaceCheckMs = 40;

QString parentFolder(const QString& path) { return QFileInfo(path).absolutePath(); }

}  // namespace

// QFileInfo follows links, so a link to a folder counts as a directory.
bool isDirectoryPath(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// Takes off one separator at most and leaves the root alone: "/home/" becomes "/home", "/" stays
// "/".
QString withoutTrailingSeparator(QString path) {
  if (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

BrowserPane::BrowserPane(QWidget* parent) : QTreeView(parent), m_model(new DriveModel(this)) {
  setObjectName("TV");
  setModel(m_model);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // A name is edited only when asked for (F2, or Rename on the context
  // menu): a click on a selected item must not open an editor that the
  // next thing typed, a password perhaps, would land in.
  setEditTriggers(QAbstractItemView::EditKeyPressed);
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

  m_recentMenu = new QMenu(this);
  m_recentMenu->setObjectName("PopupMenuMRU");

  connect(this, &QWidget::customContextMenuRequested, this, &BrowserPane::showContextMenu);
  connect(this, &QAbstractItemView::doubleClicked, this, &BrowserPane::openItem);
  connect(m_model, &DriveModel::directoryLoaded, this, &BrowserPane::revealShownItem);
  // Queued, here and for rowsInserted, so that the view has dealt with the change itself before it
  // is asked to scroll.
  connect(m_model, &QAbstractItemModel::layoutChanged, this, &BrowserPane::revealShownItem, Qt::QueuedConnection);
  connect(m_model, &QAbstractItemModel::rowsInserted, this, &BrowserPane::revealShownItem, Qt::QueuedConnection);
  // Rows arrive, move and get sorted in many small steps while folders are
  // read again; a short timer puts the place back after each of them.
  m_placeTimer = new QTimer(this);
  // Only the interval is set here; refresh() starts the timer and holdPlace() stops it.
  m_placeTimer->setInterval(kPlaceCheckMs);
  connect(m_placeTimer, &QTimer::timeout, this, &BrowserPane::holdPlace);
  // Once the user scrolls, the place is theirs again.
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { m_placeTop.clear(); });
}

// The folders above a shown item are read in the background; once they are,
// the rows above it move it down, so it is brought into view again.
void BrowserPane::revealShownItem() {
  // The index is persistent: it follows its row as others are inserted above it, and turns invalid
  // when the row is removed.
  if (!m_revealing.isValid()) return;
  if (m_revealClock.elapsed() > kRevealMs) {
    m_revealing = QPersistentModelIndex();
    return;
  }
  scrollTo(m_revealing);
}

// The place is kept by path: the items of the folders read again are new.
void BrowserPane::holdPlace() {
  const QModelIndex top = m_placeTop.isEmpty() ? QModelIndex() : m_model->indexOfPath(m_placeTop, m_placeDrive);
  // The timer ends here in three cases: the user scrolled, which empties the path; the item is no
  // longer found; or the time is up.
  if (!top.isValid() || m_placeClock.elapsed() > kRevealMs) {
    m_placeTop.clear();
    m_placeTimer->stop();
    return;
  }
  scrollTo(top, QAbstractItemView::PositionAtTop);
}

QModelIndexList BrowserPane::selectedItems() const {
  QModelIndexList items;
  if (!selectionModel()) return items;
  for (const QModelIndex& item : selectionModel()->selectedRows(0)) {
    // exists() follows a link to its target and is false for a broken one, so links are asked for
    // separately. Items that have vanished from the disk are left out.
    if (isDriveRoot(item) || QFileInfo::exists(filePath(item)) || QFileInfo(filePath(item)).isSymLink())
      items.append(item);
  }
  // Row numbers are enough to sort by, since keepSiblingsOnly() holds the selection to one folder.
  std::sort(items.begin(), items.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  const QModelIndex focused = currentIndex().siblingAtColumn(0);
  const qsizetype at = items.indexOf(focused);
  // The focused item trades places with the first, so firstSelectedPath() returns it. Rows 2, 5, 7
  // with the focus on 7 come out as 7, 5, 2.
  if (at > 0) items.swapItemsAt(0, at);
  return items;
}

QStringList BrowserPane::selectedPaths() const {
  QStringList paths;
  for (const QModelIndex& item : selectedItems()) paths.append(filePath(item));
  return paths;
}

QString BrowserPane::firstSelectedPath() const {
  const QModelIndexList items = selectedItems();
  return items.isEmpty() ? QString() : filePath(items.first());
}

// Counts the selected rows without looking at the disk, so it can be higher than the number of
// selectedItems().
int BrowserPane::selectedFileSystemCount() const {
  return selectionModel() ? int(selectionModel()->selectedRows(0).size()) : 0;
}

bool BrowserPane::isShortcut(const QModelIndex& index) const {
  return !isDriveRoot(index) && QFileInfo(filePath(index)).isSymLink();
}

// Answers for a single file only: false for a folder, for a path that does not exist, and whenever
// two or more rows are selected.
bool BrowserPane::mayOpen(const QModelIndex& item) const {
  if (selectedFileSystemCount() >= 2) return false;
  const QString path = withoutTrailingSeparator(filePath(item));
  const QFileInfo info(path);
  return !path.isEmpty() && info.exists() && info.isFile();
}

void BrowserPane::showPath(const QString& path, int preferredDrive) {
  const QModelIndex item = m_model->indexOfPath(path, preferredDrive);
  if (!item.isValid()) return;
  for (QModelIndex folder = item.parent(); folder.isValid(); folder = folder.parent()) expand(folder);
  setCurrentIndex(item);
  scrollTo(item);
  // Must follow setCurrentIndex(): that call reaches currentChanged(), which drops any item being
  // revealed that is not the new focus.
  m_revealing = item;
  m_revealClock.start();
}

QString BrowserPane::currentFolder() const {
  return m_historyPosition >= 0 ? m_history[m_historyPosition] : QString();
}

void BrowserPane::goBack() {
  if (!canGoBack()) return;
  // Without the flag, noteFolder() could take the step for a new visit and cut off the forward
  // steps. The position moves before showPath(), so currentFolder() already names the target.
  m_navigating = true;
  showPath(m_history[--m_historyPosition]);
  m_navigating = false;
}

void BrowserPane::goForward() {
  if (!canGoForward()) return;
  m_navigating = true;
  showPath(m_history[++m_historyPosition]);
  m_navigating = false;
}

void BrowserPane::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeView::currentChanged(current, previous);
  // Once the focus goes elsewhere, the earlier item is no longer scrolled back into view.
  if (current != m_revealing) m_revealing = QPersistentModelIndex();
  noteFolder(current);
}

// The folder of the focused item joins the history and the recent folders.
// The selection changes before the view hears of the new focus, so both
// paths come here.
void BrowserPane::noteFolder(const QModelIndex& current) {
  if (!current.isValid()) return;
  const QString path = filePath(current);
  if (path.isEmpty()) return;  // a row whose folder is not read yet names no place
  const QString folder = m_model->isDir(current) ? path : parentFolder(path);
  // Moving about within one folder adds nothing. With A, B, C in the history and the position on B
  // (1), a visit to D cuts the list to A, B and appends D, at position 2. An empty history has
  // position -1, so it is cut to size 0 and the first folder lands at 0.
  if (!m_navigating && (m_historyPosition < 0 || m_history[m_historyPosition] != folder)) {
    // Forward steps are dropped; on an empty history there is nothing to drop.
    m_history.resize(m_historyPosition + 1);
    m_history.append(folder);
    m_historyPosition = int(m_history.size()) - 1;
  }
  rememberFolder(folder);
}

void BrowserPane::rememberFolder(const QString& folder) {
  // Removing the folder first keeps each one in the list once, with the latest in front.
  m_recent.removeAll(folder);
  m_recent.prepend(folder);
  while (m_recent.size() > kRecentFolderLimit) m_recent.removeLast();
}

void BrowserPane::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QTreeView::selectionChanged(selected, deselected);
  // Set while keepSiblingsOnly() or refresh() alters the selection; their steps are neither
  // trimmed again nor reported.
  if (m_trimming) return;
  keepSiblingsOnly();
  noteFolder(currentIndex());
  // Reports the focused item if it is selected. When it is not, as after Ctrl+click has deselected
  // it, the last selected row stands in, or an invalid index if nothing is selected.
  QModelIndex changed = currentIndex().siblingAtColumn(0);
  if (!changed.isValid() || !selectionModel()->isRowSelected(changed.row(), changed.parent())) {
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    changed = rows.isEmpty() ? QModelIndex() : rows.last();
  }
  emit selectionChangedAt(changed);
}

// Several items can be selected, but only items of one folder.
void BrowserPane::keepSiblingsOnly() {
  // The focused item decides which folder stays: Ctrl+click on a file in another folder drops the
  // rows selected before. With no focused item nothing is trimmed.
  const QModelIndex anchor = currentIndex();
  if (!anchor.isValid()) return;
  QItemSelection strangers;
  for (const QModelIndex& row : selectionModel()->selectedRows(0))
    if (row.parent() != anchor.parent()) strangers.select(row, row);
  if (strangers.isEmpty()) return;
  // Deselecting calls selectionChanged() again from inside this method; the flag makes that call
  // return early.
  m_trimming = true;
  selectionModel()->select(strangers, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  m_trimming = false;
}

void BrowserPane::openItem(const QModelIndex& index) {
  if (!index.isValid()) return;
  const QModelIndex item = index.siblingAtColumn(0);
  if (mayOpen(item)) shellOpen(filePath(item));
}

void BrowserPane::showContextMenu(const QPoint& position) {
  const QModelIndex item = indexAt(position).siblingAtColumn(0);
  if (!item.isValid()) {
    fillRecentMenu();
    if (!m_recentMenu->isEmpty()) m_recentMenu->popup(viewport()->mapToGlobal(position));
    return;
  }
  // A right click outside the selection moves it to the clicked item; inside a selection of
  // several, all stay selected for the commands.
  if (!selectionModel()->isRowSelected(item.row(), item.parent())) setCurrentIndex(item);

  QMenu menu(this);
  QAction* open = menu.addAction(QIcon::fromTheme("document-open"), "Open");
  connect(open, &QAction::triggered, this, [this, item] {
    if (m_model->isDir(item))
      setExpanded(item, !isExpanded(item));
    else
      shellOpen(filePath(item));
  });
  menu.addSeparator();
  // A command that is not set is left out. The menu does not own the actions added here, so they
  // outlive it.
  for (QAction* command : {m_commands.encrypt, m_commands.decrypt})
    if (command) menu.addAction(command);
  menu.addSeparator();
  for (QAction* command : {m_commands.remove, m_commands.shred})
    if (command) menu.addAction(command);
  menu.addSeparator();
  QAction* rename = menu.addAction(QIcon::fromTheme("edit-rename"), "Rename");
  rename->setEnabled(m_model->flags(item) & Qt::ItemIsEditable);
  connect(rename, &QAction::triggered, this, [this, item] { edit(item); });
  if (m_commands.properties) {
    menu.addSeparator();
    menu.addAction(m_commands.properties);
  }
  // The menu lives on the stack, so it must run to its end here; the recent menu is a child of the
  // pane and can use popup(), which returns at once.
  menu.exec(viewport()->mapToGlobal(position));
}

void BrowserPane::fillRecentMenu() {
  m_recentMenu->clear();
  const QString current = currentFolder();
  const QFontMetrics metrics(m_recentMenu->font());
  for (const QString& folder : m_recent) {
    if (folder == current) continue;
    QAction* entry = m_recentMenu->addAction(
        QIcon::fromTheme("folder", style()->standardIcon(QStyle::SP_DirIcon)),
        metrics.elidedText(QDir::toNativeSeparators(folder), Qt::ElideRight, kRecentNameWidth));
    entry->setData(folder);  // the whole path, where the text may be cut short
    connect(entry, &QAction::triggered, this, [this, folder] { showPath(folder); });
  }
  // With no folder to offer, the menu stays without even its "Clear List..." entry, and
  // showContextMenu() does not open it.
  if (m_recentMenu->isEmpty()) return;
  m_recentMenu->addSeparator();
  QAction* clear = m_recentMenu->addAction("Clear List...");
  connect(clear, &QAction::triggered, this, &BrowserPane::clearRecentFolders);
}

bool BrowserPane::selectPaths(const QStringList& paths) {
  QModelIndex first;
  for (const QString& path : paths) {
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) continue;
    // The first path that the model can place decides the folder. Given /a/x, /b/y and /a/z, x is
    // shown, then z is added to the selection and y is passed over.
    first = m_model->indexOfPath(QFileInfo(path).absoluteFilePath());
    if (first.isValid()) break;
  }
  if (!first.isValid()) return false;
  // Comes before the loop because moving the focus changes the selection; the siblings are added
  // to it afterwards.
  showPath(filePath(first));
  for (const QString& path : paths) {
    const QModelIndex item = m_model->indexOfPath(QFileInfo(path).absoluteFilePath());
    if (item.isValid() && item != first && item.parent() == first.parent())
      selectionModel()->select(item, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  return true;
}

Qt::DropAction BrowserPane::dropActionFor(Qt::KeyboardModifiers modifiers) {
  // Shift alone moves; no key, Ctrl, or Ctrl with Shift copies.
  return (modifiers & Qt::ShiftModifier) && !(modifiers & Qt::ControlModifier) ? Qt::MoveAction : Qt::CopyAction;
}

QStringList BrowserPane::droppedPaths(const QMimeData* data) {
  QStringList paths;
  if (!data) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  return paths;
}

QModelIndex BrowserPane::dropFolderAt(const QPoint& point) const {
  const QModelIndex item = indexAt(point).siblingAtColumn(0);
  // Over a file or the empty area the result is invalid, which the drag handlers take to mean
  // "select, do not copy".
  return item.isValid() && m_model->isDir(item) ? item : QModelIndex();
}

void BrowserPane::dragEnterEvent(QDragEnterEvent* event) {
  if (droppedPaths(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->setDropAction(dropActionFor(event->modifiers()));
  event->accept();
}

void BrowserPane::dragMoveEvent(QDragMoveEvent* event) {
  QTreeView::dragMoveEvent(event);  // scrolling and the drop indicator
  if (droppedPaths(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  // Onto a folder the drag shows copy or move; elsewhere it only selects,
  // which must not let the source delete its files.
  const bool intoFolder = dropFolderAt(event->position().toPoint()).isValid();
  event->setDropAction(intoFolder ? dropActionFor(event->modifiers()) : Qt::CopyAction);
  // Overrides what the base class decided about the event, so places that are not folders accept
  // the drag too.
  event->accept();
}

void BrowserPane::dropEvent(QDropEvent* event) {
  const QStringList paths = droppedPaths(event->mimeData());
  if (paths.isEmpty()) {
    event->ignore();
    return;
  }
  const QModelIndex folder = dropFolderAt(event->position().toPoint());
  if (!folder.isValid()) {
    selectPaths(paths);
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return;
  }
  const Qt::DropAction action = dropActionFor(event->modifiers());
  // Row and column -1 mean a drop onto the folder itself, not between its children.
  const bool done = m_model->dropMimeData(event->mimeData(), action, -1, -1, folder);
  event->setDropAction(action);
  event->accept();
  if (!done) emit dropFailed(filePath(folder));
  // The base class's dropEvent() is not called, so the end of the drag is tidied up here:
  // scrolling, state and drop indicator.
  stopAutoScroll();
  setState(NoState);
  viewport()->update();
}

// Lists a folder before the folders inside it, so refresh() can expand them from the top down.
// Nothing below a collapsed folder is looked at.
void BrowserPane::collectExpanded(const QModelIndex& parent, QList<QPair<int, QString>>& expanded) const {
  for (int row = 0; row < m_model->rowCount(parent); ++row) {
    const QModelIndex item = m_model->index(row, 0, parent);
    if (!isExpanded(item)) continue;
    expanded.append({m_model->driveOf(item), filePath(item)});
    collectExpanded(item, expanded);
  }
}

void BrowserPane::refresh() {
  // Everything is noted as drive and path before reload(), since the old indexes cannot be used
  // after it.
  QList<QPair<int, QString>> expanded;
  collectExpanded(QModelIndex(), expanded);
  QList<QPair<int, QString>> selected;
  for (const QModelIndex& item : selectionModel()->selectedRows(0))
    selected.append({m_model->driveOf(item), filePath(item)});
  const QModelIndex current = currentIndex().siblingAtColumn(0);
  const QPair<int, QString> focused{m_model->driveOf(current), filePath(current)};
  const QModelIndex top = indexAt(QPoint(1, 1)).siblingAtColumn(0);
  const QPair<int, QString> topItem{m_model->driveOf(top), filePath(top)};

  // Both flags cover the whole rebuilding: putting the focus back adds no history entry, and
  // half-restored selections are neither trimmed nor reported.
  m_navigating = true;
  m_trimming = true;
  m_model->reload();
  for (const auto& [drive, path] : expanded) expand(m_model->indexOfPath(path, drive));
  // NoUpdate moves the focus without selecting anything; the loop below then selects just the rows
  // that were selected before and are still found.
  if (!focused.second.isEmpty())
    selectionModel()->setCurrentIndex(m_model->indexOfPath(focused.second, focused.first),
                                      QItemSelectionModel::NoUpdate);
  for (const auto& [drive, path] : selected) {
    const QModelIndex item = m_model->indexOfPath(path, drive);
    if (item.isValid()) selectionModel()->select(item, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  m_trimming = false;
  m_navigating = false;

  // Folders fill in as they are read, which moves the rows; the item that
  // was at the top is put back there each time.
  m_revealing = QPersistentModelIndex();
  // In an empty pane there is no top item; the path stays empty and holdPlace() stops the timer
  // straight away.
  m_placeTop = top.isValid() ? topItem.second : QString();
  m_placeDrive = topItem.first;
  m_placeClock.start();
  m_placeTimer->start();
  // Called at once instead of waiting for the first tick, and after start(), because it may have
  // to stop the timer.
  holdPlace();
  emit drivesChanged();
}

void BrowserPane::abandonRename() {
  if (state() != QAbstractItemView::EditingState) return;
  if (QWidget* editor = indexWidget(currentIndex())) {
    // Reverting drops the name typed so far instead of writing it to the model.
    closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    return;
  }
  // The editor sits on another cell of the row.
  for (int column = 0; column < m_model->columnCount(currentIndex().parent()); ++column)
    if (QWidget* editor = indexWidget(currentIndex().siblingAtColumn(column)))
      closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

}  // namespace quillock
