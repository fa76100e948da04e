/*
 * Turns the command line into paths and builds the windows of one run. The constructor wires the
 * dialogs together by reference while local unique_ptrs hold them, then passes them to the main
 * window as Qt children and keeps plain pointers. Those pointers are valid only as long as m_main
 * lives.
 */
#include "desktop/app/app_windows.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <stdexcept>

#include "desktop/common/error_report.h"
#include "desktop/common/message_dialog.h"
#include "desktop/jobs/password_dialog.h"
#ifdef QUILLOCK_KEYS
#include "desktop/keys/keys_dialog.h"
#endif
#include "desktop/jobs/shred_window.h"
#include "desktop/main/main_window.h"
#include "desktop/settings/program_password_dialog.h"
#include "desktop/settings/settings_dialog.h"
#include "platform/qt/registry_store.h"

namespace quillock {

int toolkitArgumentCount(int argc, const char* const* argv) {
  // Starts at 1 to skip the program name: for {app, -x, --, -y} the result is 2, so -y is never
  // read as an option.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--") == 0) return i;
  return argc;
}

QStringList commandLinePaths(int argc, const char* const* argv) {
  QStringList paths;
  for (int i = 1; i < argc; ++i) {
    const QString path = QFile::decodeName(argv[i]);
    // An empty argument names no file, and QFileInfo leaves the absolute path of an empty name
    // undefined.
    if (!path.isEmpty()) paths.append(QFileInfo(path).absoluteFilePath());
  }
  return paths;
}

template <class Dialog>
Dialog* AppWindows::adopt(std::unique_ptr<Dialog> dialog) {
  // Needs m_main to be set. Passing the flags again matters, because setParent with a parent alone
  // clears the window flags and would embed the dialog inside the main window.
  dialog->setParent(m_main.get(), dialog->windowFlags());
  return dialog.release();
}

AppWindows::AppWindows() {
  // A damaged or unreadable store is shown like any other failure; the
  // windows then start with their defaults.
  platform::SetRegistryErrorReporter([](const QString& message) {
    reportError(std::make_exception_ptr(std::runtime_error(message.toStdString())));
  });
  auto messageBox = std::make_unique<MessageDialog>();
  auto settings = std::make_unique<SettingsDialog>(*messageBox);
  auto programPassword = std::make_unique<ProgramPasswordDialog>(*settings);
  auto shred = std::make_unique<ShredWindow>();
  auto password = std::make_unique<PasswordDialog>(*messageBox);
  // Moving a unique_ptr leaves its object in place, so these references stay valid through the
  // adoptions below.
  m_main = std::make_unique<MainWindow>(
      MainWindow::Dialogs{*messageBox, *settings, *programPassword, *password, *shred});
  m_messageBox = adopt(std::move(messageBox));
  m_settings = adopt(std::move(settings));
  m_programPassword = adopt(std::move(programPassword));
  m_shred = adopt(std::move(shred));
  m_password = adopt(std::move(password));
  openKeysOnRequest();
}

// The keys live beside the settings. A build without the age layer has no
// Keys dialog and says so.
void AppWindows::openKeysOnRequest() {
#ifdef QUILLOCK_KEYS
  const QString folder = QFileInfo(platform::RegistryFilePath()).absolutePath();
  m_keys = adopt(std::make_unique<KeysDialog>(QFile::encodeName(folder).toStdString(), *m_messageBox));
  m_password->useKeys(m_keys->keyStore());
  // With m_keys as context object, the connection ends when the dialog is deleted.
  QObject::connect(m_main.get(), &MainWindow::keysRequested, m_keys, [this] { runReported([this] { m_keys->exec(); }); });
#else
  QObject::connect(m_main.get(), &MainWindow::keysRequested, m_main.get(), [this] {
    m_messageBox->showMessage(QStringLiteral("This build has no age files, and so no keys."), MessageKind::Information,
                              MessageButtons::OK);
  });
#endif
}

// The dialogs go with the main window.
AppWindows::~AppWindows() = default;

}  // namespace quillock
