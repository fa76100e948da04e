#pragma once
// The main window: the toolbar, the group bar, the browser pane with the
// message log under it, the algorithm and source-action choices, the status
// bar link and the main menu. Every command is one action, offered on the
// group bar (or the toolbar), in the menu and on the pane's context menu.

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <functional>

#include "desktop/jobs/password_dialog.h"
#include "desktop/jobs/shred_selection.h"
#include "desktop/settings/form_store.h"

class QAction;
class QKeyEvent;
class QLabel;
class QScrollArea;
class QStatusBar;
class QTreeWidget;

namespace quillock {

class BrowserPane;
class HelpViewer;
class MessageBoxes;
class ProgramPasswordDialog;
class RadioGroup;
class SettingsDialog;
class ShredWindow;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The long-lived windows the commands open; they outlive the main window's
  // use of them.
  struct Dialogs {
    MessageBoxes& messages;
    SettingsDialog& settings;
    ProgramPasswordDialog& programPassword;
    PasswordDialog& password;
    ShredWindow& shred;
  };

  explicit MainWindow(const Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Makes the items the selection to act on (files dropped on the window,
  // paths given on the command line); the status bar names a path that
  // does not exist.
  void selectItems(const QStringList& paths);

 signals:
  // Tools, "Keys...": the application object, which owns the Keys dialog, opens it.
  void keysRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool isCommandShortcut(QObject* watched, const QKeyEvent* key) const;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildToolbar();
  QWidget* buildGroupBar();
  QWidget* buildCentre();
  QScrollArea* buildRightPanel();
  void buildStatusBar();
  void buildMenu();
  void connectDialogs();
  // A command of the window: one action, its handler reported when it fails.
  QAction* makeCommand(const char* name, const QString& caption, const QIcon& icon, std::function<void()> handler);
  void fitIntoScreen();
  void growToShowTheChoices(QSize room);
  int hiddenChoicesHeight();
  void fitChoicesWidth();
  void fitPaneColumns();

  // The commands.
  void encryptSelection();
  void decryptSelection();
  void runJobCommand(JobMode mode);
  Selection walkSelection() const;
  QString nothingToDoText(JobMode mode) const;
  JobChoices jobChoices() const;
  RemovalHooks removalHooks();
  void deleteSelectedItems();
  void shredSelectedItems();
  void launchSelectedFile();
  void showSelectedItemProperties();
  void showSettings();
  void showHelp();
  void goBack();
  void goForward();
  void refreshPane();
  void showInFileManager();

  // Sets the commands' enabled states for the selection changed at the item
  // (an invalid item: no item).
  void updateCommandStates(const QModelIndex& item);
  void updateHistoryCommands();
  void checkProgramPassword();
  void addLogLine(const QString& text, LogPicture picture);

  MessageBoxes& m_messages;
  SettingsDialog& m_settings;
  ProgramPasswordDialog& m_programPassword;
  PasswordDialog& m_passwordDialog;
  ShredWindow& m_shredWindow;

  // The commands the menu shares with the group bar, or whose enabled
  // state follows the pane.
  QAction* m_back;
  QAction* m_next;
  QAction* m_encrypt;
  QAction* m_decrypt;
  QAction* m_delete;
  QAction* m_shred;
  QAction* m_launch;
  QAction* m_properties;
  QAction* m_showSettings;
  QAction* m_showHelp;
  QAction* m_onlineHelp;
  QAction* m_checkForUpdates;
  QAction* m_learnMore;
  QAction* m_showAbout;

  HelpViewer* m_helpViewer = nullptr;  // made on first use
  BrowserPane* m_pane;
  QTreeWidget* m_log;
  QList<QIcon> m_logPictures;  // 0 information, 1 warning
  QScrollArea* m_choicesScroller;
  QWidget* m_choices;  // the two lists, in a scroll area of their own
  RadioGroup* m_algorithms;
  QLabel* m_legacyWarning;  // shown while a legacy row is chosen
  RadioGroup* m_sourceActions;
  QStatusBar* m_statusBar;
  QList<QLabel*> m_statusPanels;

  FormPropertyStore m_store;
  bool m_shown = false;
};

}  // namespace quillock
