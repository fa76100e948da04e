#include "desktop/main/main_window.h"

#include <QAction>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "desktop/jobs/password_dialog.h"
#include "desktop/common/shell.h"
#include "desktop/settings/program_password_dialog.h"
#include "desktop/settings/settings_dialog.h"
#include "desktop/jobs/shred_window.h"
#include "desktop/main/browser_pane.h"
#include "desktop/main/command_tips.h"
#include "desktop/main/delete_selection.h"
#include "desktop/common/error_report.h"
#include "desktop/main/about_dialog.h"
#include "desktop/common/message_dialog.h"
#include "desktop/main/help_links.h"
#include "desktop/common/icons.h"
#include "desktop/common/radio_group.h"

namespace quillock {

MainWindow* frmMain = nullptr;

namespace {

constexpr QSize kDesignedSize(884, 530);
// What a window manager's frame and title bar may take around the window.
constexpr QSize kFrameAllowance(16, 48);
constexpr int kGroupBarWidth = 161;
constexpr int kRightPanelWidth = 148;
constexpr int kLogHeight = 77;
constexpr int kToolButtonHeight = 36;

std::vector<std::filesystem::path> ToPaths(const QStringList& paths) {
  std::vector<std::filesystem::path> result;
  for (const QString& path : paths) result.emplace_back(path.toStdU16String());
  return result;
}

QString WithoutTrailingSeparator(QString path) {
  if (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

QString LegacyFormatWarning() {
  return QStringLiteral(
      "A legacy format: the file carries the password's MD5 digest, from which the password "
      "can be recovered, and nothing detects a changed file. Use the recommended AES-256 GCM "
      "format for new files.");
}

// The year the program was built, for the status bar's notice.
QString BuildYear() { return QString::fromLatin1(__DATE__).right(4); }

QAction* MakeAction(QObject* owner, const char* name, const QString& caption, const QIcon& icon) {
  auto* action = new QAction(icon, caption, owner);
  action->setObjectName(name);
  return action;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), store_("Quillock", "Settings") {
  setObjectName("frmMain");
  setWindowTitle("Quillock v2.1");
  setWindowIcon(Icons::ForCommand("window"));
  setAttribute(Qt::WA_DeleteOnClose, false);

  BuildToolbar();
  BuildGroupBar();
  BuildCentre();
  BuildRightPanel();
  BuildStatusBar();
  BuildMenu();
  ApplyCommandTips(this);

  auto* body = new QWidget(this);
  auto* layout = new QHBoxLayout(body);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(3);
  layout->addWidget(Panel3);
  JvNetscapeSplitter1 = new QSplitter(Qt::Horizontal, body);
  JvNetscapeSplitter1->setObjectName("JvNetscapeSplitter1");
  JvNetscapeSplitter1->addWidget(panFolders);
  JvNetscapeSplitter1->addWidget(rightScroller_);
  JvNetscapeSplitter1->setCollapsible(0, false);
  JvNetscapeSplitter1->setCollapsible(1, true);
  JvNetscapeSplitter1->setStretchFactor(0, 1);
  JvNetscapeSplitter1->setStretchFactor(1, 0);
  layout->addWidget(JvNetscapeSplitter1, 1);
  setCentralWidget(body);

  store_.AddIntegerProperty(
      "cmbAlgorithm", "ItemIndex", [this] { return cmbAlgorithm->ItemIndex(); },
      [this](int index) {
        cmbAlgorithm->SetItemIndex(ClampItemIndex(index, cmbAlgorithm->Count()));
      });
  store_.AddIntegerProperty(
      "rdSource", "ItemIndex", [this] { return rdSource->ItemIndex(); },
      [this](int index) { rdSource->SetItemIndex(ClampItemIndex(index, rdSource->Count())); });

  TV->onChange = [this](const QModelIndex& item) { RunReported([&] { TVChange(item); }); };
  TV->allowOpen = [this](const QModelIndex& item) { return TVShellExecute(item); };
  TV->openItem = [](const QString& path) { platform::ShellOpen(path); };
  TV->encryptAction = pEncryptItems[0];
  TV->decryptAction = pEncryptItems[1];
  TV->deleteAction = gToolsItems[0];
  TV->shredAction = gToolsItems[1];
  TV->propertiesAction = gToolsItems[3];
  // The Delete key deletes files only where files are chosen: in the pane
  // (and on the command's own button), not in the message log.
  gToolsItems[0]->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  TV->addAction(gToolsItems[0]);
  TV->dropFailed = [](const QString& folder) {
    ShowMessageBox(QString("Some of the dropped items could not be put into %1.")
                       .arg(QDir::toNativeSeparators(folder)),
                   mkWarning, mbOKOnly);
  };
  setAcceptDrops(true);

  FitIntoScreen();
  // The window sees key presses before the control that has the focus.
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  if (store_.Restored() && !store_.SavedSinceRestore()) store_.Save();
  if (frmMain == this) frmMain = nullptr;
}

void MainWindow::Wire(QAction* action, void (MainWindow::*handler)()) {
  connect(action, &QAction::triggered, this,
          [this, handler] { RunReported([&] { (this->*handler)(); }); });
}

// The designed size where the screen has room for it; on a small or
// scaled screen as much as there is, leaving room for the window frame.
void MainWindow::FitIntoScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    resize(kDesignedSize);
    return;
  }
  const QRect available = screen->availableGeometry();
  const QSize room = available.size() - kFrameAllowance;
  resize(kDesignedSize.boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room)));
  GrowToShowTheChoices(room);
  const QSize outer = size() + kFrameAllowance;
  move(available.topLeft() + QPoint(std::max(0, (available.width() - outer.width()) / 2),
                                    std::max(0, (available.height() - outer.height()) / 2)));
}

// The designed height leaves the choices at the right scrolling under a
// larger font or a longer list; where the screen has room, the window grows
// to show them all. A window not shown yet lays itself out only when asked.
void MainWindow::GrowToShowTheChoices(QSize room) {
  layout()->activate();
  const QMargins margins = centralWidget()->layout()->contentsMargins();
  const int shown = centralWidget()->height() - margins.top() - margins.bottom();
  const int hidden = Panel5->sizeHint().height() - shown;
  if (hidden > 0) resize(width(), std::min(room.height(), height() + hidden));
}

void MainWindow::BuildToolbar() {
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setIconSize(QSize(16, 16));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  addToolBar(Qt::TopToolBarArea, ToolBar1);

  bLast = MakeAction(this, "bLast", "Back", Icons::ForCommand("back"));
  bNext = MakeAction(this, "bNext", "Next", Icons::ForCommand("next"));
  bRefresh = MakeAction(this, "bRefresh", "Refresh", Icons::ForCommand("refresh"));
  bExplorer = MakeAction(this, "bExplorer", "Explorer", Icons::ForCommand("explorer"));
  bHelp = MakeAction(this, "bHelp", "Online Help", Icons::ForCommand("help"));
  bUpdate = MakeAction(this, "bUpdate", " Update ", Icons::ForCommand("update"));
  bDonate = MakeAction(this, "bDonate", "Donate", QIcon());
  bDonate->setVisible(false);
  bAbout = MakeAction(this, "bAbout", " About ", Icons::ForCommand("about"));
  btnExit = MakeAction(this, "btnExit", "Exit", Icons::ForCommand("exit"));
  bRefresh->setShortcut(QKeySequence(Qt::Key_F5));
  btnExit->setShortcut(QKeySequence("Ctrl+Q"));

  ToolBar1->addAction(bLast);
  ToolBar1->addAction(bNext);
  ToolBar1->addSeparator();
  ToolBar1->addAction(bRefresh);
  ToolBar1->addAction(bExplorer);
  ToolBar1->addSeparator();
  for (QAction* action : {bHelp, bUpdate, bDonate, bAbout, btnExit}) ToolBar1->addAction(action);
  for (QAction* action : ToolBar1->actions()) {
    if (QWidget* button = ToolBar1->widgetForAction(action)) {
      button->setObjectName(action->objectName() + "Button");
      button->setMinimumHeight(kToolButtonHeight);
    }
  }

  Wire(bLast, &MainWindow::bLastClick);
  Wire(bNext, &MainWindow::bNextClick);
  Wire(bRefresh, &MainWindow::bRefreshClick);
  Wire(bExplorer, &MainWindow::bExplorerClick);
  Wire(bHelp, &MainWindow::bHelpClick);
  Wire(bUpdate, &MainWindow::bUpdateClick);
  Wire(bAbout, &MainWindow::bAboutClick);
  Wire(btnExit, &MainWindow::btnExitClick);
}

void MainWindow::BuildGroupBar() {
  Panel3 = new QWidget(this);
  Panel3->setObjectName("Panel3");
  Panel3->setFixedWidth(kGroupBarWidth);
  auto* layout = new QVBoxLayout(Panel3);
  layout->setContentsMargins(0, 0, 0, 0);
  GBar = new QToolBox(Panel3);
  GBar->setObjectName("GBar");
  layout->addWidget(GBar);

  auto addGroup = [this](const char* name, const QString& caption, QList<QAction*>& items,
                         std::initializer_list<std::pair<QString, QIcon>> entries) {
    auto* page = new QWidget(GBar);
    page->setObjectName(name);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->setSpacing(2);
    int index = 0;
    for (const auto& [text, icon] : entries) {
      QAction* item = MakeAction(this, "", text, icon);
      item->setObjectName(QString("%1Items%2").arg(name).arg(index++));
      auto* button = new QToolButton(page);
      button->setObjectName(item->objectName() + "Button");
      button->setDefaultAction(item);
      button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      button->setAutoRaise(true);
      button->setIconSize(QSize(16, 16));
      button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      pageLayout->addWidget(button);
      items.append(item);
    }
    pageLayout->addStretch(1);
    GBar->addItem(page, caption);
    // The group bar wraps each page in a scroll area of its own, which is
    // no Tab stop: its buttons are.
    for (QWidget* holder = page->parentWidget(); holder && holder != GBar;
         holder = holder->parentWidget())
      if (auto* area = qobject_cast<QAbstractScrollArea*>(holder)) {
        area->setAccessibleName(caption + " commands");
        area->setFocusPolicy(Qt::NoFocus);
      }
    return page;
  };

  pEncrypt = addGroup(
      "pEncrypt", "Encryption", pEncryptItems,
      {{"Encrypt", Icons::ForCommand("encrypt")}, {"Decrypt", Icons::ForCommand("decrypt")}});
  gTools = addGroup("gTools", "Tools", gToolsItems,
                    {{"Delete Files", Icons::ForCommand("delete")},
                     {"Shred Files", Icons::ForCommand("shred")},
                     {"Launch File", Icons::ForCommand("launch")},
                     {"Object Properties", Icons::ForCommand("properties")}});
  pSettings = addGroup("pSettings", "Settings", pSettingsItems,
                       {{"Encryption Settings", Icons::ForCommand("settings")}});
  pHelp = addGroup("pHelp", "Help", pHelpItems,
                   {{"Online Help", Icons::ForCommand("help")},
                    {"Check for updates", Icons::ForCommand("update")},
                    {QString(), QIcon()},
                    {"Learn more...", Icons::ForCommand("learn-more")},
                    {"About", Icons::ForCommand("about")}});
  pHelpItems[2]->setVisible(false);
  GBar->setCurrentIndex(0);
  // As wide as the longest item needs with the desktop's font.
  int widest = kGroupBarWidth;
  for (QToolButton* button : GBar->findChildren<QToolButton*>())
    widest = std::max(widest, button->sizeHint().width() + 12);
  Panel3->setFixedWidth(widest);
  // Flat buttons show no focus of their own.
  GBar->setStyleSheet("QToolButton:focus { border: 1px solid palette(highlight); border-radius: 3px; }");

  Wire(pEncryptItems[0], &MainWindow::pEncryptItems0Click);
  Wire(pEncryptItems[1], &MainWindow::pEncryptItems1Click);
  Wire(gToolsItems[0], &MainWindow::gToolsItems0Click);
  Wire(gToolsItems[1], &MainWindow::gToolsItems1Click);
  Wire(gToolsItems[2], &MainWindow::gToolsItems2Click);
  Wire(gToolsItems[3], &MainWindow::gToolsItems3Click);
  Wire(pSettingsItems[0], &MainWindow::pSettingsItems0Click);
  Wire(pHelpItems[0], &MainWindow::pHelpItems0Click);
  Wire(pHelpItems[1], &MainWindow::pHelpItems1Click);
  Wire(pHelpItems[3], &MainWindow::pHelpItems3Click);
  Wire(pHelpItems[4], &MainWindow::pHelpItems4Click);
}

void MainWindow::BuildCentre() {
  panFolders = new QWidget(this);
  panFolders->setObjectName("panFolders");
  auto* layout = new QVBoxLayout(panFolders);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  TV = new TBrowserPane(panFolders);
  VirtualDriveToolbar1 = new TDriveToolbar(TV, panFolders);
  layout->addWidget(VirtualDriveToolbar1);

  JvSplitter1 = new QSplitter(Qt::Vertical, panFolders);
  JvSplitter1->setObjectName("JvSplitter1");
  JvSplitter1->addWidget(TV);

  LVMessages = new QTreeWidget(JvSplitter1);
  LVMessages->setObjectName("LVMessages");
  LVMessages->setColumnCount(1);
  LVMessages->setHeaderLabels({"Message"});
  LVMessages->header()->resizeSection(0, 350);
  LVMessages->setRootIsDecorated(false);
  LVMessages->setUniformRowHeights(true);
  LVMessages->setSelectionMode(QAbstractItemView::SingleSelection);
  LVMessages->setIconSize(QSize(16, 16));
  // An empty log has no current line to show the focus on.
  LVMessages->setStyleSheet("QTreeWidget:focus { border: 1px solid palette(highlight); }");
  LVMessages->setAccessibleName("Message log");
  LVMessages->setAccessibleDescription("What the last jobs reported, newest last");
  LVMessages->header()->setAccessibleName("Message log columns");
  JvSplitter1->addWidget(LVMessages);
  JvSplitter1->setStretchFactor(0, 1);
  JvSplitter1->setStretchFactor(1, 0);
  JvSplitter1->setSizes({400, kLogHeight});
  layout->addWidget(JvSplitter1, 1);

  IL2 = {Icons::LogInformation(), Icons::LogWarning()};
}

void MainWindow::BuildRightPanel() {
  Panel5 = new QWidget(this);
  Panel5->setObjectName("Panel5");
  // The choices scroll when the window is lower than the lists are long.
  rightScroller_ = new QScrollArea(this);
  rightScroller_->setObjectName("Panel5Scroller");
  rightScroller_->setWidgetResizable(true);
  rightScroller_->setFrameShape(QFrame::NoFrame);
  rightScroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rightScroller_->setFocusPolicy(Qt::NoFocus);
  rightScroller_->setAccessibleName("Algorithm and source file action");
  rightScroller_->setMaximumWidth(kRightPanelWidth * 2);
  auto* layout = new QVBoxLayout(Panel5);
  layout->setContentsMargins(2, 0, 2, 0);

  QStringList captions;
  for (const AlgorithmEntry& entry : AlgorithmTable())
    captions.append(QString::fromUtf8(entry.caption.data(), qsizetype(entry.caption.size())));
  cmbAlgorithm = new TRadioGroup("cmbAlgorithm", " Algorithm ", captions, Panel5);
  for (int index = 0; index < cmbAlgorithm->Count(); ++index)
    if (IsLegacyIndex(index)) cmbAlgorithm->SetItemToolTip(index, LegacyFormatWarning());
  // Without a stored choice new files get the authenticated format.
  cmbAlgorithm->SetItemIndex(kAuthenticatedIndex);
  rdSource = new TRadioGroup("rdSource", " Source File Action ", {"Leave", "Delete", "Shred"},
                             Panel5);
  rdSource->SetItemIndex(1);
  rdSource->SetItemToolTip(0, "Keep the source file beside the result");
  rdSource->SetItemToolTip(1, "Delete the source file once the result is written");
  rdSource->SetItemToolTip(2, ShredLimitsText());
  layout->addWidget(cmbAlgorithm);
  layout->addWidget(rdSource);
  layout->addStretch(1);
  rightScroller_->setWidget(Panel5);
  rightScroller_->setMinimumWidth(
      std::max(kRightPanelWidth, Panel5->sizeHint().width() +
                                     rightScroller_->verticalScrollBar()->sizeHint().width()));
}

void MainWindow::BuildStatusBar() {
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(true);
  StatusBar1->setCursor(Qt::PointingHandCursor);
  auto* site = new QLabel(QString("%1 \u00A9 %2").arg(WebSiteName(), BuildYear()), StatusBar1);
  site->setMinimumWidth(162);
  auto* empty = new QLabel(StatusBar1);
  empty->setFixedWidth(100);
  StatusBar1->addWidget(site);
  StatusBar1->addWidget(empty);
  StatusPanels = {site, empty};
  StatusBar1->installEventFilter(this);
  for (QLabel* panel : StatusPanels) panel->installEventFilter(this);
  setStatusBar(StatusBar1);
}

// The menu holds the group bar's own actions: one action per command, so a
// command's enabled state, shortcut and handler are the same wherever it is
// offered (group bar, menu, the pane's context menu). The group bar buttons
// show the action's icon text, the menus its text with the mnemonic.
void MainWindow::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("JvMainMenu1");
  auto addMenu = [bar](const char* name, const QString& caption) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(name);
    return menu;
  };
  auto share = [](QMenu* menu, QAction* command, const QString& menuText,
                  const QKeySequence& shortcut = {}) {
    command->setIconText(command->text());
    command->setText(menuText);
    command->setShortcut(shortcut);
    menu->addAction(command);
    return command;
  };

  Encryption1 = addMenu("Encryption1", "&Encryption");
  mEncryption1 = share(Encryption1, pEncryptItems[0], "&Encrypt", QKeySequence("Ctrl+E"));
  mDecryption1 = share(Encryption1, pEncryptItems[1], "&Decrypt", QKeySequence("Ctrl+D"));
  File1 = addMenu("File1", "&Tools");
  mDeleteFile = share(File1, gToolsItems[0], "&Delete File", QKeySequence(Qt::Key_Delete));
  mShredFile = share(File1, gToolsItems[1], "&Shred File");
  mLaunch1 = share(File1, gToolsItems[2], "&Launch File");
  mObjectProperties1 = share(File1, gToolsItems[3], "Object &Properties");
  Settings1 = addMenu("Settings1", "&Settings");
  mEncryptionSettings1 = share(Settings1, pSettingsItems[0], "Encryption &Settings");
  Help1 = addMenu("Help1", "&Help");
  mOnlinHelp1 = share(Help1, pHelpItems[0], "Online &Help", QKeySequence(Qt::Key_F1));
  mCheckforupdates1 = share(Help1, pHelpItems[1], "Check for &updates");
  mLearnmore1 = share(Help1, pHelpItems[3], "&Learn more...");
  mAbout1 = share(Help1, pHelpItems[4], "&About");
}

// --- Showing and closing ---------------------------------------------------

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_ || event->spontaneous()) return;
  shown_ = true;
  store_.Restore();
  FormShow();
  TVChange(TV->Model()->index(0, 0));
  // Nothing is selected yet, so there is no item to show properties of.
  gToolsItems[3]->setEnabled(false);
}

void MainWindow::FormShow() {
  // When the check fails the remaining start-up steps still run; the
  // program ends as soon as the event loop takes over again.
  if (!ProgramPasswordCheck())
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  store_.Save();
  QMainWindow::closeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (widget && widget->window() == this && key->key() == Qt::Key_Escape &&
        !QApplication::activeModalWidget() && !QApplication::activePopupWidget()) {
      FormKeyDown(key->key());
      return true;
    }
  } else if (event->type() == QEvent::MouseButtonRelease &&
             (watched == StatusBar1 || StatusPanels.contains(watched))) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      RunReported([this] { StatusBar1Click(); });
  }
  return QMainWindow::eventFilter(watched, event);
}

// Files dropped anywhere on the window outside the pane's folders become the
// selection; nothing is copied, so the source must not delete them.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (TBrowserPane::DroppedPaths(event->mimeData()).isEmpty()) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (TBrowserPane::DroppedPaths(event->mimeData()).isEmpty()) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList paths = TBrowserPane::DroppedPaths(event->mimeData());
  if (paths.isEmpty()) return event->ignore();
  SelectItems(paths);
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void MainWindow::SelectItems(const QStringList& paths) {
  if (TV->SelectPaths(paths)) TV->setFocus();
}

void MainWindow::FormKeyDown(int key) {
  if (key == Qt::Key_Escape) btnExitClick();
}

// --- Command states --------------------------------------------------------

void MainWindow::TVChange(const QModelIndex& item) {
  if (!isVisible()) return;
  bNext->setEnabled(TV->CanGoForward());
  bLast->setEnabled(TV->CanGoBack());
  const int selected = TV->SelectedFileSystemCount();
  gToolsItems[3]->setEnabled(selected < 2);
  if (!item.isValid()) return;

  // Drive roots and links are no place for the file commands.
  const bool special = TV->IsDriveRoot(item) || TV->IsShortcut(item);
  for (QAction* command : {pEncryptItems[0], pEncryptItems[1], gToolsItems[0], gToolsItems[1]})
    command->setEnabled(!special);
  gToolsItems[2]->setEnabled(!special && !IsDirectoryPath(TV->FilePath(item)) && selected < 2);
}

bool MainWindow::TVShellExecute(const QModelIndex& item) {
  if (TV->SelectedFileSystemCount() >= 2) return false;
  const QString path = WithoutTrailingSeparator(TV->FilePath(item));
  const QFileInfo info(path);
  return !path.isEmpty() && info.exists() && info.isFile();
}

// --- Encrypt and Decrypt -----------------------------------------------------

QStringList MainWindow::CollectJobFiles() const {
  QStringList files;
  const QStringList selection = TV->SelectedPaths();
  const bool wholeFolders = options && options().encDirs;
  for (auto path = selection.crbegin(); path != selection.crend(); ++path) {
    if (!IsDirectoryPath(*path)) {
      files.append(*path);
      continue;
    }
    if (!wholeFolders) continue;
    QDirIterator search(*path, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
    while (search.hasNext()) files.append(search.next());
  }
  return files;
}

void MainWindow::RunJobCommand(bool decrypt) {
  frmPass->FileList.clear();
  frmPass->FileList = CollectJobFiles();
  if (frmPass->FileList.isEmpty()) {
    ShowMessageBox(decrypt ? "No files selected to decrypt." : "No files selected to encrypt.",
                   mkInformation, mbOKOnly);
    return;
  }
  frmPass->DecryptMode = decrypt;
  frmPass->exec();
}

void MainWindow::pEncryptItems0Click() { RunJobCommand(false); }
void MainWindow::pEncryptItems1Click() { RunJobCommand(true); }
void MainWindow::mEncryption1Click() { pEncryptItems0Click(); }
void MainWindow::mDecryption1Click() { pEncryptItems1Click(); }

// --- Tools -------------------------------------------------------------------

void MainWindow::gToolsItems0Click() {
  ConfirmAndDeleteSelection(this, ToPaths(TV->SelectedPaths()), ShowMessageBox);
}

void MainWindow::gToolsItems1Click() {
  ShredHooks hooks;
  hooks.showMessageBox = ShowMessageBox;
  hooks.refreshBrowser = [this] { bRefreshClick(); };
  ConfirmAndShredSelection(ToPaths(TV->SelectedPaths()), hooks);
}

void MainWindow::gToolsItems2Click() {
  platform::ShellOpen(WithoutTrailingSeparator(TV->FirstSelectedPath()));
}

void MainWindow::gToolsItems3Click() {
  const QString path = TV->FirstSelectedPath();
  if (path.isEmpty()) return;
  try {
    platform::ShowProperties(this, path);
  } catch (...) {
    // The properties sheet is the shell's business; its errors are not ours to show.
  }
}

void MainWindow::mDeleteFileClick() { gToolsItems0Click(); }
void MainWindow::mShredFileClick() { gToolsItems1Click(); }
void MainWindow::mLaunch1Click() { gToolsItems2Click(); }
void MainWindow::mObjectProperties1Click() { gToolsItems3Click(); }

void MainWindow::pSettingsItems0Click() { frmSettings->exec(); }
void MainWindow::mEncryptionSettings1Click() { pSettingsItems0Click(); }

// --- Help --------------------------------------------------------------------

void MainWindow::pHelpItems0Click() { OpenOnlineHelp(); }
void MainWindow::pHelpItems1Click() { CheckForUpdates(); }
void MainWindow::pHelpItems3Click() { OpenLearnMore(); }
void MainWindow::pHelpItems4Click() { ShowAbout(this); }
void MainWindow::mOnlinHelp1Click() { pHelpItems0Click(); }
void MainWindow::mCheckforupdates1Click() { pHelpItems1Click(); }
void MainWindow::mLearnmore1Click() { pHelpItems3Click(); }
void MainWindow::mAbout1Click() { pHelpItems4Click(); }
void MainWindow::bHelpClick() { OpenOnlineHelp(); }
void MainWindow::bUpdateClick() { CheckForUpdates(); }
void MainWindow::bAboutClick() { ShowAbout(this); }
void MainWindow::StatusBar1Click() { OpenWebSite(); }

// --- Browsing ------------------------------------------------------------------

void MainWindow::bLastClick() {
  TV->GoBack();
  bNext->setEnabled(TV->CanGoForward());
  bLast->setEnabled(TV->CanGoBack());
}

void MainWindow::bNextClick() {
  TV->GoForward();
  bNext->setEnabled(TV->CanGoForward());
  bLast->setEnabled(TV->CanGoBack());
}

void MainWindow::bRefreshClick() { TV->Refresh(); }

void MainWindow::bExplorerClick() {
  QString path = WithoutTrailingSeparator(TV->FirstSelectedPath());
  if (path.isEmpty()) return;
  if (!QFileInfo(path).isDir()) path = path.left(path.lastIndexOf('/') + 1);
  OpenOrSay(path);
}

void MainWindow::btnExitClick() { close(); }

// --- Message log ---------------------------------------------------------------

void MainWindow::AddMessage(const QString& text, int picture) {
  auto* line = new QTreeWidgetItem(LVMessages, {text});
  line->setIcon(0, IL2.value(picture));
  LVMessages->scrollToItem(line);
}

}  // namespace quillock
