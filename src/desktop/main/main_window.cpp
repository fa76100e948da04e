#include "desktop/main/main_window.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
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

#include "desktop/common/error_report.h"
#include "desktop/common/icons.h"
#include "desktop/common/message_boxes.h"
#include "desktop/common/radio_group.h"
#include "desktop/common/shell.h"
#include "desktop/jobs/shred_selection.h"
#include "desktop/main/about_dialog.h"
#include "desktop/main/browser_pane.h"
#include "desktop/main/command_tips.h"
#include "desktop/main/delete_selection.h"
#include "desktop/main/drive_toolbar.h"
#include "desktop/main/help_links.h"
#include "desktop/main/help_viewer.h"
#include "desktop/settings/program_password_dialog.h"
#include "desktop/settings/settings_dialog.h"

namespace quillock {

namespace {

constexpr QSize kDesignedSize(884, 530);
// What a window manager's frame and title bar may take around the window.
constexpr QSize kFrameAllowance(16, 48);
constexpr int kGroupBarWidth = 161;
constexpr int kRightPanelWidth = 148;
constexpr int kLogHeight = 77;
constexpr int kToolButtonHeight = 36;

std::vector<std::filesystem::path> toPaths(const QStringList& paths) {
  std::vector<std::filesystem::path> result;
  // Native separators, so that the jobs' log names a path as the system writes it.
  for (const QString& path : paths) result.emplace_back(QDir::toNativeSeparators(path).toStdU16String());
  return result;
}

// The caption of the setting that lets Encrypt and Decrypt take a folder's files.
QString wholeFoldersSetting() { return QStringLiteral("Enable encrypting entire directories"); }

QString legacyFormatWarning() {
  return QStringLiteral(
      "A legacy format: the file carries the password's MD5 digest, from which the password "
      "can be recovered, and nothing detects a changed file. Use the recommended AES-256 GCM "
      "format for new files.");
}

QString recommendedFormatReason() {
  return QStringLiteral(
      "Recommended: the key is made from the password with Argon2id, which makes guessing slow, and every "
      "piece of the file carries a tag, so a changed or damaged file is refused instead of decrypted.");
}

// The year the program was built, for the status bar's notice.
QString buildYear() { return QString::fromLatin1(__DATE__).right(4); }

}  // namespace

MainWindow::MainWindow(const Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      m_messages(dialogs.messages),
      m_settings(dialogs.settings),
      m_programPassword(dialogs.programPassword),
      m_passwordDialog(dialogs.password),
      m_shredWindow(dialogs.shred),
      m_store("Quillock", "Settings") {
  setObjectName("frmMain");
  setWindowTitle("Quillock v2.1");
  setWindowIcon(icons::forCommand("window"));
  setAttribute(Qt::WA_DeleteOnClose, false);

  buildToolbar();
  QWidget* groupBar = buildGroupBar();
  QWidget* centre = buildCentre();
  QScrollArea* choices = buildRightPanel();
  buildStatusBar();
  buildMenu();
  applyCommandTips(this);

  auto* body = new QWidget(this);
  auto* layout = new QHBoxLayout(body);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(3);
  layout->addWidget(groupBar);
  auto* splitter = new QSplitter(Qt::Horizontal, body);
  splitter->setObjectName("JvNetscapeSplitter1");
  splitter->addWidget(centre);
  splitter->addWidget(choices);
  splitter->setCollapsible(0, false);
  splitter->setCollapsible(1, true);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  layout->addWidget(splitter, 1);
  setCentralWidget(body);

  m_store.addIntegerProperty(
      "cmbAlgorithm", "ItemIndex", [this] { return m_algorithms->itemIndex(); },
      [this](int index) { m_algorithms->setItemIndex(clampItemIndex(index, m_algorithms->count())); });
  m_store.addIntegerProperty(
      "rdSource", "ItemIndex", [this] { return m_sourceActions->itemIndex(); },
      [this](int index) { m_sourceActions->setItemIndex(clampItemIndex(index, m_sourceActions->count())); });

  m_pane->setItemCommands({m_encrypt, m_decrypt, m_delete, m_shred, m_properties});
  // The Delete key deletes files only where files are chosen: in the pane
  // (and on the command's own button), not in the message log.
  m_delete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  m_pane->addAction(m_delete);
  connect(m_pane, &BrowserPane::selectionChangedAt, this,
          [this](const QModelIndex& item) { runReported([&] { updateCommandStates(item); }); });
  connect(m_pane, &BrowserPane::dropFailed, this, [this](const QString& folder) {
    m_messages.showMessage(
        QString("Some of the dropped items could not be put into %1.").arg(QDir::toNativeSeparators(folder)),
        MessageKind::Warning, MessageButtons::OK);
  });
  connectDialogs();
  setAcceptDrops(true);

  fitIntoScreen();
  // The window sees key presses before the control that has the focus.
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  if (m_store.restored() && !m_store.savedSinceRestore()) m_store.save();
}

// A job in the password dialog writes to the message log, refreshes the
// pane when it ends, and holds the pane's marker reads while it runs.
void MainWindow::connectDialogs() {
  connect(&m_passwordDialog, &PasswordDialog::logLineAdded, this, &MainWindow::addLogLine);
  connect(&m_passwordDialog, &PasswordDialog::refreshRequested, this, &MainWindow::refreshPane);
  connect(&m_passwordDialog, &PasswordDialog::jobRunningChanged, m_pane->driveModel(),
          &DriveModel::setMarkerReadsPaused);
}

QAction* MainWindow::makeCommand(const char* name, const QString& caption, const QIcon& icon,
                                 std::function<void()> handler) {
  auto* command = new QAction(icon, caption, this);
  command->setObjectName(name);
  connect(command, &QAction::triggered, this, reported([this, handler = std::move(handler)] {
            m_pane->abandonRename();
            handler();
          }));
  return command;
}

// The designed size where the screen has room for it; on a small or
// scaled screen as much as there is, leaving room for the window frame.
void MainWindow::fitIntoScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    resize(kDesignedSize);
    return;
  }
  const QRect available = screen->availableGeometry();
  const QSize room = available.size() - kFrameAllowance;
  resize(kDesignedSize.boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room)));
  growToShowTheChoices(room);
  const QSize outer = size() + kFrameAllowance;
  move(available.topLeft() + QPoint(std::max(0, (available.width() - outer.width()) / 2),
                                    std::max(0, (available.height() - outer.height()) / 2)));
}

// The designed height leaves the choices at the right scrolling under a
// larger font or a longer list; where the screen has room, the window grows
// to show them all. Where it has not (a scaled or large-font screen), the
// lists take more columns until every choice a job needs is in sight, the
// algorithms first (two columns: more would leave the pane no room). A
// window not shown yet lays itself out only when asked.
void MainWindow::growToShowTheChoices(QSize room) {
  const std::initializer_list<std::pair<RadioGroup*, int>> steps = {
      {m_algorithms, 2}, {m_sourceActions, m_sourceActions->count()}};
  auto step = steps.begin();
  for (int hidden = hiddenChoicesHeight(); hidden > 0; hidden = hiddenChoicesHeight()) {
    const int before = height();
    resize(width(), std::min(room.height(), height() + hidden));
    if (height() > before) continue;
    if (step == steps.end()) break;
    step->first->setColumns(step->second);
    ++step;
    fitChoicesWidth();
  }
}

// How much of the lists the window's height leaves out.
int MainWindow::hiddenChoicesHeight() {
  layout()->activate();
  const QMargins margins = centralWidget()->layout()->contentsMargins();
  const int shown = centralWidget()->height() - margins.top() - margins.bottom();
  return m_choices->sizeHint().height() - shown;
}

// The lists' side is as wide as its widest row, and never scrolls sideways.
void MainWindow::fitChoicesWidth() {
  m_choices->layout()->activate();
  const int wanted = m_choices->sizeHint().width() + m_choicesScroller->verticalScrollBar()->sizeHint().width();
  m_choicesScroller->setMaximumWidth(std::max(kRightPanelWidth * 2, wanted));
  m_choicesScroller->setMinimumWidth(std::max(kRightPanelWidth, wanted));
}

// The pane's first columns (name, size, type) share what the window leaves
// them. Name and type keep at least their headings' width, so neither is cut
// off; the size gives way first. The pane has its width only once the window
// is shown.
void MainWindow::fitPaneColumns() {
  enum Column { Name, Size, Type };
  QHeaderView* header = m_pane->header();
  const int room = m_pane->width() - 2 * m_pane->frameWidth() - m_pane->verticalScrollBar()->sizeHint().width();
  const int wanted = header->sectionSize(Name) + header->sectionSize(Size) + header->sectionSize(Type);
  if (wanted <= room || wanted <= 0) return;
  auto share = [&](int column) {
    return std::max(header->sectionSizeHint(column), header->sectionSize(column) * room / wanted);
  };
  const int name = share(Name);
  const int type = share(Type);
  constexpr int kNarrowestSize = 24;
  header->resizeSection(Name, name);
  header->resizeSection(Size, std::max(kNarrowestSize, room - name - type));
  header->resizeSection(Type, type);
}

void MainWindow::buildToolbar() {
  auto* toolbar = new QToolBar(this);
  toolbar->setObjectName("ToolBar1");
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  toolbar->setIconSize(QSize(16, 16));
  toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  addToolBar(Qt::TopToolBarArea, toolbar);

  m_back = makeCommand("bLast", "Back", icons::forCommand("back"), [this] { goBack(); });
  m_next = makeCommand("bNext", "Next", icons::forCommand("next"), [this] { goForward(); });
  QAction* refresh = makeCommand("bRefresh", "Refresh", icons::forCommand("refresh"), [this] { refreshPane(); });
  QAction* explorer =
      makeCommand("bExplorer", "Explorer", icons::forCommand("explorer"), [this] { showInFileManager(); });
  QAction* help =
      makeCommand("bHelp", "Online Help", icons::forCommand("help"), [this] { openOnlineHelp(m_messages); });
  QAction* update =
      makeCommand("bUpdate", " Update ", icons::forCommand("update"), [this] { checkForUpdates(m_messages); });
  QAction* about = makeCommand("bAbout", " About ", icons::forCommand("about"), [this] { showAbout(this, m_messages); });
  QAction* exit = makeCommand("btnExit", "Exit", icons::forCommand("exit"), [this] { close(); });
  refresh->setShortcut(QKeySequence(Qt::Key_F5));
  exit->setShortcut(QKeySequence("Ctrl+Q"));

  toolbar->addAction(m_back);
  toolbar->addAction(m_next);
  toolbar->addSeparator();
  toolbar->addAction(refresh);
  toolbar->addAction(explorer);
  toolbar->addSeparator();
  for (QAction* command : {help, update, about, exit}) toolbar->addAction(command);
  for (QAction* command : toolbar->actions()) {
    if (QWidget* button = toolbar->widgetForAction(command)) {
      button->setObjectName(command->objectName() + "Button");
      button->setMinimumHeight(kToolButtonHeight);
    }
  }
}

QWidget* MainWindow::buildGroupBar() {
  auto* groupBar = new QWidget(this);
  groupBar->setObjectName("Panel3");
  auto* layout = new QVBoxLayout(groupBar);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* groups = new QToolBox(groupBar);
  groups->setObjectName("GBar");
  layout->addWidget(groups);

  // One group open at a time; each item a flat button of its command.
  auto addGroup = [groups](const char* name, const QString& caption, std::initializer_list<QAction*> commands) {
    auto* page = new QWidget(groups);
    page->setObjectName(name);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->setSpacing(2);
    for (QAction* command : commands) {
      auto* button = new QToolButton(page);
      button->setObjectName(command->objectName() + "Button");
      button->setDefaultAction(command);
      button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      button->setAutoRaise(true);
      button->setIconSize(QSize(16, 16));
      button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      pageLayout->addWidget(button);
    }
    pageLayout->addStretch(1);
    groups->addItem(page, caption);
    // The group bar wraps each page in a scroll area of its own, which is
    // no Tab stop: its buttons are.
    for (QWidget* holder = page->parentWidget(); holder && holder != groups; holder = holder->parentWidget())
      if (auto* area = qobject_cast<QAbstractScrollArea*>(holder)) {
        area->setAccessibleName(caption + " commands");
        area->setFocusPolicy(Qt::NoFocus);
      }
  };

  m_encrypt = makeCommand("pEncryptItems0", "Encrypt", icons::forCommand("encrypt"), [this] { encryptSelection(); });
  m_decrypt = makeCommand("pEncryptItems1", "Decrypt", icons::forCommand("decrypt"), [this] { decryptSelection(); });
  m_delete =
      makeCommand("gToolsItems0", "Delete Files", icons::forCommand("delete"), [this] { deleteSelectedItems(); });
  m_shred = makeCommand("gToolsItems1", "Shred Files", icons::forCommand("shred"), [this] { shredSelectedItems(); });
  m_launch =
      makeCommand("gToolsItems2", "Launch File", icons::forCommand("launch"), [this] { launchSelectedFile(); });
  m_properties = makeCommand("gToolsItems3", "Object Properties", icons::forCommand("properties"),
                             [this] { showSelectedItemProperties(); });
  m_showSettings = makeCommand("pSettingsItems0", "Encryption Settings", icons::forCommand("settings"),
                               [this] { showSettings(); });
  m_showHelp = makeCommand("pHelpContents", "Help Contents", icons::forCommand("help"), [this] { showHelp(); });
  m_onlineHelp =
      makeCommand("pHelpItems0", "Online Help", icons::forCommand("help"), [this] { openOnlineHelp(m_messages); });
  m_checkForUpdates = makeCommand("pHelpItems1", "Check for updates", icons::forCommand("update"),
                                  [this] { checkForUpdates(m_messages); });
  m_learnMore = makeCommand("pHelpItems3", "Learn more...", icons::forCommand("learn-more"),
                            [this] { openLearnMore(m_messages); });
  m_showAbout =
      makeCommand("pHelpItems4", "About", icons::forCommand("about"), [this] { showAbout(this, m_messages); });

  addGroup("pEncrypt", "Encryption", {m_encrypt, m_decrypt});
  addGroup("gTools", "Tools", {m_delete, m_shred, m_launch, m_properties});
  addGroup("pSettings", "Settings", {m_showSettings});
  addGroup("pHelp", "Help", {m_showHelp, m_onlineHelp, m_checkForUpdates, m_learnMore, m_showAbout});
  groups->setCurrentIndex(0);
  // As wide as the longest item needs with the desktop's font.
  int widest = kGroupBarWidth;
  for (QToolButton* button : groups->findChildren<QToolButton*>())
    widest = std::max(widest, button->sizeHint().width() + 12);
  groupBar->setFixedWidth(widest);
  // Flat buttons show no focus of their own.
  groups->setStyleSheet("QToolButton:focus { border: 1px solid palette(highlight); border-radius: 3px; }");
  return groupBar;
}

QWidget* MainWindow::buildCentre() {
  auto* centre = new QWidget(this);
  centre->setObjectName("panFolders");
  auto* layout = new QVBoxLayout(centre);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  m_pane = new BrowserPane(centre);
  layout->addWidget(new DriveToolbar(*m_pane, centre));

  auto* splitter = new QSplitter(Qt::Vertical, centre);
  splitter->setObjectName("JvSplitter1");
  splitter->addWidget(m_pane);

  m_log = new QTreeWidget(splitter);
  m_log->setObjectName("LVMessages");
  m_log->setColumnCount(1);
  m_log->setHeaderLabels({"Message"});
  m_log->header()->resizeSection(0, 350);
  m_log->setRootIsDecorated(false);
  m_log->setUniformRowHeights(true);
  m_log->setSelectionMode(QAbstractItemView::SingleSelection);
  m_log->setIconSize(QSize(16, 16));
  // An empty log has no current line to show the focus on.
  m_log->setStyleSheet("QTreeWidget:focus { border: 1px solid palette(highlight); }");
  m_log->setAccessibleName("Message log");
  m_log->setAccessibleDescription("What the last jobs reported, newest last");
  m_log->header()->setAccessibleName("Message log columns");
  splitter->addWidget(m_log);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->setSizes({400, kLogHeight});
  layout->addWidget(splitter, 1);

  m_logPictures = {icons::logInformation(), icons::logWarning()};
  return centre;
}

QScrollArea* MainWindow::buildRightPanel() {
  m_choices = new QWidget(this);
  m_choices->setObjectName("Panel5");
  // The choices scroll when the window is lower than the lists are long.
  auto* scroller = new QScrollArea(this);
  scroller->setObjectName("Panel5Scroller");
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setFocusPolicy(Qt::NoFocus);
  scroller->setAccessibleName("Algorithm and source file action");
  auto* layout = new QVBoxLayout(m_choices);
  layout->setContentsMargins(2, 0, 2, 0);

  QStringList captions;
  for (const AlgorithmEntry& entry : AlgorithmTable())
    captions.append(QString::fromUtf8(entry.caption.data(), qsizetype(entry.caption.size())));
  m_algorithms = new RadioGroup("cmbAlgorithm", " Algorithm ", captions, m_choices);
  for (int index = 0; index < m_algorithms->count(); ++index)
    if (IsLegacyIndex(index)) m_algorithms->setItemToolTip(index, legacyFormatWarning());
  m_algorithms->setItemToolTip(kAuthenticatedIndex, recommendedFormatReason());
  // While a legacy row is chosen its warning stays in sight under the list.
  m_legacyWarning = new QLabel(legacyFormatWarning(), m_choices);
  m_legacyWarning->setObjectName("labLegacyWarning");
  m_legacyWarning->setWordWrap(true);
  m_legacyWarning->setTextFormat(Qt::PlainText);
  m_legacyWarning->setStyleSheet("QLabel { color: palette(highlighted-text); background: #a33; padding: 3px; }");
  m_legacyWarning->setAccessibleName("Legacy format warning");
  connect(m_algorithms, &RadioGroup::itemChosen, m_legacyWarning,
          [this](int index) { m_legacyWarning->setVisible(IsLegacyIndex(index)); });
  // Without a stored choice new files get the authenticated format.
  m_algorithms->setItemIndex(kAuthenticatedIndex);
  m_legacyWarning->setVisible(false);
  m_sourceActions = new RadioGroup("rdSource", " Source File Action ", {"Leave", "Delete", "Shred"}, m_choices);
  m_sourceActions->setItemIndex(int(SourceFileAction::Delete));
  m_sourceActions->setItemToolTip(0, "Keep the source file beside the result");
  m_sourceActions->setItemToolTip(1, "Delete the source file once the result is written");
  m_sourceActions->setItemToolTip(2, shredLimitsText());
  layout->addWidget(m_algorithms);
  layout->addWidget(m_legacyWarning);
  layout->addWidget(m_sourceActions);
  layout->addStretch(1);
  scroller->setWidget(m_choices);
  m_choicesScroller = scroller;
  fitChoicesWidth();
  return scroller;
}

void MainWindow::buildStatusBar() {
  m_statusBar = new QStatusBar(this);
  m_statusBar->setObjectName("StatusBar1");
  m_statusBar->setSizeGripEnabled(true);
  m_statusBar->setCursor(Qt::PointingHandCursor);
  auto* site = new QLabel(QString("%1 \u00A9 %2").arg(webSiteName(), buildYear()), m_statusBar);
  site->setMinimumWidth(162);
  auto* empty = new QLabel(m_statusBar);
  empty->setFixedWidth(100);
  m_statusBar->addWidget(site);
  m_statusBar->addWidget(empty);
  m_statusPanels = {site, empty};
  m_statusBar->installEventFilter(this);
  for (QLabel* panel : m_statusPanels) panel->installEventFilter(this);
  setStatusBar(m_statusBar);
}

// The menu holds the group bar's own actions: one action per command, so a
// command's enabled state, shortcut and handler are the same wherever it is
// offered (group bar, menu, the pane's context menu). The group bar buttons
// show the action's icon text, the menus its text with the mnemonic.
void MainWindow::buildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("JvMainMenu1");
  auto addMenu = [bar](const char* name, const QString& caption) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(name);
    return menu;
  };
  auto share = [](QMenu* menu, QAction* command, const QString& menuText, const QKeySequence& shortcut = {}) {
    command->setIconText(command->text());
    command->setText(menuText);
    command->setShortcut(shortcut);
    menu->addAction(command);
  };

  QMenu* encryption = addMenu("Encryption1", "&Encryption");
  share(encryption, m_encrypt, "&Encrypt", QKeySequence("Ctrl+E"));
  share(encryption, m_decrypt, "&Decrypt", QKeySequence("Ctrl+D"));
  QMenu* tools = addMenu("File1", "&Tools");
  share(tools, m_delete, "&Delete File", QKeySequence(Qt::Key_Delete));
  share(tools, m_shred, "&Shred File");
  share(tools, m_launch, "&Launch File");
  share(tools, m_properties, "Object &Properties");
  tools->addSeparator();
  QAction* keys = tools->addAction(icons::forCommand("encrypt"), QStringLiteral("&Keys..."), this, &MainWindow::keysRequested);
  keys->setObjectName("Keys1");
  QMenu* settings = addMenu("Settings1", "&Settings");
  share(settings, m_showSettings, "Encryption &Settings");
  QMenu* help = addMenu("Help1", "&Help");
  share(help, m_showHelp, "Help &Contents", QKeySequence(Qt::Key_F1));
  share(help, m_onlineHelp, "Online &Help");
  share(help, m_checkForUpdates, "Check for &updates");
  share(help, m_learnMore, "&Learn more...");
  share(help, m_showAbout, "&About");
}

// --- Showing and closing ---------------------------------------------------

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (m_shown || event->spontaneous()) return;
  m_shown = true;
  fitPaneColumns();
  m_store.restore();
  checkProgramPassword();
  updateCommandStates(m_pane->driveModel()->index(0, 0));
  // Nothing is selected yet, so there is no item to show properties of.
  m_properties->setEnabled(false);
}

void MainWindow::checkProgramPassword() {
  // When the check fails the remaining start-up steps still run; the
  // program ends as soon as the event loop takes over again.
  if (!m_programPassword.startUpCheck())
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  m_store.save();
  QMainWindow::closeEvent(event);
}

// Esc anywhere in the window closes it, even while a control has the focus;
// a click anywhere on the status bar opens the web site.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && isCommandShortcut(watched, static_cast<QKeyEvent*>(event)))
    return true;  // left unaccepted, so the command's shortcut takes the key
  if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (widget && widget->window() == this && key->key() == Qt::Key_Escape && !QApplication::activeModalWidget() &&
        !QApplication::activePopupWidget()) {
      close();
      return true;
    }
  } else if (event->type() == QEvent::MouseButtonRelease &&
             (watched == m_statusBar || m_statusPanels.contains(watched))) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      runReported([this] { openWebSite(m_messages); });
  }
  return QMainWindow::eventFilter(watched, event);
}

// A name's editor in the pane would take keys such as Ctrl+E and Ctrl+D
// for itself; the commands' shortcuts reach their commands all the same.
bool MainWindow::isCommandShortcut(QObject* watched, const QKeyEvent* key) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !m_pane->isAncestorOf(widget)) return false;
  // Plain keys (Delete among them) belong to the editor.
  const bool functionKey = key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35;
  if (!(key->modifiers() & Qt::ControlModifier) && !functionKey) return false;
  const QKeySequence pressed(key->keyCombination());
  for (const QAction* command : findChildren<QAction*>())
    if (command->isEnabled() && command->shortcut() == pressed) return true;
  return false;
}

// Files dropped anywhere on the window outside the pane's folders become the
// selection; nothing is copied, so the source must not delete them.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (BrowserPane::droppedPaths(event->mimeData()).isEmpty()) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (BrowserPane::droppedPaths(event->mimeData()).isEmpty()) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList paths = BrowserPane::droppedPaths(event->mimeData());
  if (paths.isEmpty()) return event->ignore();
  selectItems(paths);
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void MainWindow::selectItems(const QStringList& paths) {
  QStringList missing;
  for (const QString& path : paths)
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) missing << QDir::toNativeSeparators(path);
  if (!missing.isEmpty()) m_statusBar->showMessage("Not found: " + missing.join(", "));
  if (m_pane->selectPaths(paths)) m_pane->setFocus();
}

// --- Command states --------------------------------------------------------

void MainWindow::updateCommandStates(const QModelIndex& item) {
  if (!isVisible()) return;
  updateHistoryCommands();
  const int selected = m_pane->selectedFileSystemCount();
  m_properties->setEnabled(selected < 2);
  if (!item.isValid()) return;

  // Drive roots and links are no place for the file commands.
  const bool special = m_pane->isDriveRoot(item) || m_pane->isShortcut(item);
  for (QAction* command : {m_encrypt, m_decrypt, m_delete, m_shred}) command->setEnabled(!special);
  m_launch->setEnabled(!special && !isDirectoryPath(m_pane->filePath(item)) && selected < 2);
}

void MainWindow::updateHistoryCommands() {
  m_next->setEnabled(m_pane->canGoForward());
  m_back->setEnabled(m_pane->canGoBack());
}

// --- Encrypt and Decrypt -----------------------------------------------------

// The files the Encrypt and Decrypt commands work on: the selection walked
// from its last item to its first, a folder's files taken only when whole
// folders are on in the settings.
Selection MainWindow::walkSelection() const {
  const QStringList selection = m_pane->selectedPaths();
  const std::vector<std::filesystem::path> lastToFirst = toPaths(QStringList(selection.crbegin(), selection.crend()));
  return ExpandSelection(lastToFirst, {.walkFolders = m_settings.options().encDirs,
                                      .purpose = WalkFor::Job,
                                      .folderHint = " (turn on \"" + wholeFoldersSetting().toStdString() +
                                                    "\" in Encryption Settings to include the files inside it)"});
}

// What the dialog works with besides the files: the two choices here, read
// now, and the options in force. The dialog is modal, so neither can change
// while it is open.
JobChoices MainWindow::jobChoices() const {
  return {m_algorithms->itemIndex(), m_algorithms->selectedText(), SourceFileAction(m_sourceActions->itemIndex()),
          m_settings.options()};
}

void MainWindow::runJobCommand(JobMode mode) {
  Selection selection = walkSelection();
  if (selection.files.empty()) {
    // What the walk could not take is named all the same.
    for (const FileProblem& problem : selection.problems)
      addLogLine("  " + QString::fromStdString(problem.Text), LogPicture::Warning);
    m_messages.showMessage(nothingToDoText(mode), MessageKind::Information, MessageButtons::OK);
    return;
  }
  m_passwordDialog.setJob(std::move(selection), mode, jobChoices());
  m_passwordDialog.exec();
}

// "No files selected to ...", and with a folder among the selection while
// whole folders are off, what to do about it.
QString MainWindow::nothingToDoText(JobMode mode) const {
  const bool decrypt = mode == JobMode::Decrypt;
  QString text = decrypt ? "No files selected to decrypt." : "No files selected to encrypt.";
  const QStringList chosen = m_pane->selectedPaths();
  const bool folderChosen = std::any_of(chosen.begin(), chosen.end(), isDirectoryPath);
  if (folderChosen && !m_settings.options().encDirs)
    text += QString("\nTo %1 the files inside a folder, turn on \"%2\" in Encryption Settings.")
                .arg(decrypt ? "decrypt" : "encrypt", wholeFoldersSetting());
  return text;
}

void MainWindow::encryptSelection() { runJobCommand(JobMode::Encrypt); }
void MainWindow::decryptSelection() { runJobCommand(JobMode::Decrypt); }

// --- Tools -------------------------------------------------------------------

RemovalHooks MainWindow::removalHooks() {
  return {m_messages, [this] { refreshPane(); },
          [this](const QString& text, int picture) { addLogLine(text, LogPicture(picture)); }};
}

void MainWindow::deleteSelectedItems() {
  confirmAndDeleteSelection(this, toPaths(m_pane->selectedPaths()), removalHooks());
}

void MainWindow::shredSelectedItems() {
  confirmAndShredSelection(m_shredWindow, toPaths(m_pane->selectedPaths()), removalHooks());
}

void MainWindow::launchSelectedFile() { shellOpen(withoutTrailingSeparator(m_pane->firstSelectedPath())); }

void MainWindow::showSelectedItemProperties() {
  const QString path = m_pane->firstSelectedPath();
  if (!path.isEmpty()) showProperties(this, path);
}

void MainWindow::showSettings() { m_settings.exec(); }

// The shipped help, in a window of its own beside the main window.
void MainWindow::showHelp() {
  if (!m_helpViewer) m_helpViewer = new HelpViewer(m_messages, this);
  m_helpViewer->show();
  m_helpViewer->raise();
  m_helpViewer->activateWindow();
}

// --- Browsing ------------------------------------------------------------------

void MainWindow::goBack() {
  m_pane->goBack();
  updateHistoryCommands();
}

void MainWindow::goForward() {
  m_pane->goForward();
  updateHistoryCommands();
}

void MainWindow::refreshPane() { m_pane->refresh(); }

void MainWindow::showInFileManager() {
  QString path = withoutTrailingSeparator(m_pane->firstSelectedPath());
  if (path.isEmpty()) return;
  if (!QFileInfo(path).isDir()) path = path.left(path.lastIndexOf('/') + 1);
  openOrSay(path, m_messages);
}

// --- Message log ---------------------------------------------------------------

void MainWindow::addLogLine(const QString& text, LogPicture picture) {
  auto* line = new QTreeWidgetItem(m_log, {text});
  line->setIcon(0, m_logPictures.value(int(picture)));
  m_log->scrollToItem(line);
}

}  // namespace quillock
