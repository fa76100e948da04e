#pragma once
// The main window: the toolbar, the group bar, the browser pane with the
// message log under it, the algorithm and source-action choices, the status
// bar link and the main menu. Every command is offered on the group bar (or
// the toolbar) and in the menu, and every route calls the same handler.

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <functional>

#include "desktop/settings/form_store.h"
#include "desktop/settings/program_options.h"

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolBox;
class QTreeWidget;

namespace quillock {

class TBrowserPane;
class TDriveToolbar;
class TRadioGroup;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // What other windows use: the pane, the message log and its pictures,
  // the two choices that feed the jobs, and the refresh after a job.
  TBrowserPane* TV;
  QTreeWidget* LVMessages;
  QList<QIcon> IL2;  // pictures of the log: 0 information, 1 warning
  TRadioGroup* cmbAlgorithm;
  TRadioGroup* rdSource;
  void bRefreshClick();

  // Whether a double-clicked item may be opened with its application.
  bool TVShellExecute(const QModelIndex& item);

  // A line of the message log with picture 0 (information) or 1 (warning).
  void AddMessage(const QString& text, int picture);
  // The options in force, given by the program entry (the settings dialog's).
  std::function<ProgramOptions()> options;

  // The paths the Encrypt and Decrypt commands hand to the password dialog.
  QStringList CollectJobFiles() const;
  // Makes the items the selection to act on (files dropped on the window,
  // paths given on the command line).
  void SelectItems(const QStringList& paths);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The window's own parts; tests find them by their object names.
  // Toolbar.
  QToolBar* ToolBar1;
  QAction* bLast;
  QAction* bNext;
  QAction* bRefresh;
  QAction* bExplorer;
  QAction* bHelp;
  QAction* bUpdate;
  QAction* bDonate;
  QAction* bAbout;
  QAction* btnExit;

  // Group bar: one group open at a time.
  QWidget* Panel3;
  QToolBox* GBar;
  QWidget* pEncrypt;
  QWidget* gTools;
  QWidget* pSettings;
  QWidget* pHelp;
  QList<QAction*> pEncryptItems;   // Encrypt, Decrypt
  QList<QAction*> gToolsItems;     // Delete Files, Shred Files, Launch File, Object Properties
  QList<QAction*> pSettingsItems;  // Encryption Settings
  QList<QAction*> pHelpItems;      // Online Help, Check for updates, (hidden), Learn more..., About

  // Centre and right.
  QWidget* panFolders;
  TDriveToolbar* VirtualDriveToolbar1;
  QSplitter* JvSplitter1;
  QSplitter* JvNetscapeSplitter1;
  QWidget* Panel5;
  QStatusBar* StatusBar1;
  QList<QLabel*> StatusPanels;

  // Main menu. Its items are the group bar's actions under the menu's names.
  QMenu* Encryption1;
  QAction* mEncryption1;
  QAction* mDecryption1;
  QMenu* File1;
  QAction* mDeleteFile;
  QAction* mShredFile;
  QAction* mLaunch1;
  QAction* mObjectProperties1;
  QMenu* Settings1;
  QAction* mEncryptionSettings1;
  QMenu* Help1;
  QAction* mOnlinHelp1;
  QAction* mCheckforupdates1;
  QAction* mLearnmore1;
  QAction* mAbout1;

  // Handlers, named after the control and the event.
  void pEncryptItems0Click();
  void pEncryptItems1Click();
  void mEncryption1Click();
  void mDecryption1Click();
  void gToolsItems0Click();
  void gToolsItems1Click();
  void gToolsItems2Click();
  void gToolsItems3Click();
  void mDeleteFileClick();
  void mShredFileClick();
  void mLaunch1Click();
  void mObjectProperties1Click();
  void pSettingsItems0Click();
  void mEncryptionSettings1Click();
  void pHelpItems0Click();
  void pHelpItems1Click();
  void pHelpItems3Click();
  void pHelpItems4Click();
  void mOnlinHelp1Click();
  void mCheckforupdates1Click();
  void mLearnmore1Click();
  void mAbout1Click();
  void bLastClick();
  void bNextClick();
  void bExplorerClick();
  void bHelpClick();
  void bUpdateClick();
  void bAboutClick();
  void btnExitClick();
  void StatusBar1Click();

  void FormShow();
  // Esc anywhere in the window closes it, even while a control has the focus.
  void FormKeyDown(int key);
  // Enabled states of the commands; an invalid item means "no item".
  void TVChange(const QModelIndex& item);
  void FitIntoScreen();
  void GrowToShowTheChoices(QSize room);
  void BuildToolbar();
  void BuildGroupBar();
  void BuildCentre();
  void BuildRightPanel();
  void BuildStatusBar();
  void BuildMenu();
  void Wire(QAction* action, void (MainWindow::*handler)());
  void RunJobCommand(bool decrypt);

  QScrollArea* rightScroller_ = nullptr;  // holds Panel5
  FormPropertyStore store_;
  bool shown_ = false;
};

extern MainWindow* frmMain;

}  // namespace quillock
