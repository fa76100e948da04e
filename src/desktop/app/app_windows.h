#pragma once
// The application object: the long-lived windows of one run, created once,
// each given the others it uses, and living as long as this object. The
// program entry and the window tests both start the program this way.

#include <QStringList>
#include <memory>

namespace quillock {

class KeysDialog;
class MainWindow;
class MessageDialog;
class PasswordDialog;
class ProgramPasswordDialog;
class SettingsDialog;
class ShredWindow;

// Where the toolkit's part of the command line ends: at "--", after which
// every argument is a path whatever it looks like, or at its end.
int toolkitArgumentCount(int argc, const char* const* argv);

// The paths among the arguments after the first (what "Open with" passes,
// once the toolkit has taken its own options out), made absolute against
// the working folder.
QStringList commandLinePaths(int argc, const char* const* argv);

class AppWindows {
 public:
  // Creates the windows in the order they use each other: the message box,
  // the settings dialog (which reads the stored options at once, before any
  // other window reads them), the program-password dialog, the shred window,
  // the password dialog, and the main window, which then owns the others.
  AppWindows();
  ~AppWindows();
  AppWindows(const AppWindows&) = delete;
  AppWindows& operator=(const AppWindows&) = delete;

  MainWindow& mainWindow() { return *m_main; }
  ShredWindow& shredWindow() { return *m_shred; }
  PasswordDialog& passwordDialog() { return *m_password; }
  SettingsDialog& settingsDialog() { return *m_settings; }
  ProgramPasswordDialog& programPasswordDialog() { return *m_programPassword; }
  MessageDialog& messageBox() { return *m_messageBox; }
#ifdef QUILLOCK_KEYS
  KeysDialog& keysDialog() { return *m_keys; }
#endif

 private:
  // The dialog becomes a child window of the main window: placed over it,
  // kept above it, and deleted with it.
  template <class Dialog>
  Dialog* adopt(std::unique_ptr<Dialog> dialog);
  void openKeysOnRequest();

  std::unique_ptr<MainWindow> m_main;
  MessageDialog* m_messageBox = nullptr;
  SettingsDialog* m_settings = nullptr;
  ProgramPasswordDialog* m_programPassword = nullptr;
  ShredWindow* m_shred = nullptr;
  PasswordDialog* m_password = nullptr;
#ifdef QUILLOCK_KEYS
  KeysDialog* m_keys = nullptr;
#endif
};

}  // namespace quillock
