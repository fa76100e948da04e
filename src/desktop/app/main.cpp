// The program entry: the application object, the long-lived windows, and the
// event loop until the main window closes. The arguments are paths to select
// in the pane (what "Open with" passes); nothing else is read from them.

#include <QStyleFactory>

#include "desktop/app/app_windows.h"
#include "desktop/app/application.h"
#include "desktop/common/icons.h"
#include "desktop/main/main_window.h"
#include "platform/filesystem.h"

int main(int argc, char** argv) {
  // A file size limit makes a write fail with "File too large" for that
  // file instead of ending the program with its output half written.
  quillock::platform::IgnoreFileSizeLimitSignal();
  // Only the program's own name reaches the application object, so the
  // toolkit takes no options (-platform, -style, ...) out of the user's paths.
  int programNameOnly = argc > 0 ? 1 : 0;
  quillock::Application application(programNameOnly, argv);
  QApplication::setApplicationName("Quillock");
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  quillock::icons::setUp();

  quillock::AppWindows windows;
  windows.mainWindow().show();
  const QStringList paths = quillock::commandLinePaths(argc, argv);
  if (!paths.isEmpty()) windows.mainWindow().selectItems(paths);
  return application.exec();
}
