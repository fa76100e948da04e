// The program entry: the application object, the long-lived windows, and the
// event loop until the main window closes. The arguments are the toolkit's
// options and paths to select in the pane (what "Open with" passes).

#include <QStyleFactory>

#include "desktop/app/app_windows.h"
#include "desktop/app/application.h"
#include "desktop/common/icons.h"
#include "desktop/main/main_window.h"
#include "platform/filesystem.h"
#include "platform/processors.h"

int main(int argc, char** argv) {
  // A file size limit makes a write fail with "File too large" for that
  // file instead of ending the program with its output half written.
  quillock::platform::IgnoreFileSizeLimitSignal();
  // No more payload threads than this process may run at once.
  quillock::platform::FitPayloadThreadsToUsableProcessors();
  // The toolkit takes its own options (-style, -stylesheet, -platform, ...)
  // from the arguments before "--"; what it leaves, and everything after
  // "--", are paths to select.
  const int separator = quillock::toolkitArgumentCount(argc, argv);
  int toolkitArgc = separator;
  quillock::Application application(toolkitArgc, argv);
  QApplication::setApplicationName("Quillock");
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  quillock::icons::setUp();

  quillock::AppWindows windows;
  windows.mainWindow().show();
  QStringList paths = quillock::commandLinePaths(toolkitArgc, argv);
  if (separator < argc) paths += quillock::commandLinePaths(argc - separator, argv + separator);
  if (!paths.isEmpty()) windows.mainWindow().selectItems(paths);
  return application.exec();
}
