// The program entry: the application object, the long-lived windows, and the
// event loop until the main window closes. The arguments are paths to select
// in the pane (what "Open with" passes); nothing else is read from them.

#include <QStyleFactory>

#include "ui/app_windows.h"
#include "ui/error_report.h"
#include "ui/main_window.h"
#include "ui/icons.h"
#include "platform/filesystem.h"

int main(int argc, char** argv) {
  // A file size limit makes a write fail with "File too large" for that
  // file instead of ending the program with its output half written.
  quillock::platform::IgnoreFileSizeLimitSignal();
  // Only the program's own name reaches the application object, so the
  // toolkit takes no options (-platform, -style, ...) out of the user's paths.
  int programNameOnly = argc > 0 ? 1 : 0;
  quillock::QuillockApplication application(programNameOnly, argv);
  QApplication::setApplicationName("Quillock");
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  quillock::Icons::Setup();

  quillock::CreateLongLivedWindows();
  quillock::frmMain->show();
  const QStringList paths = quillock::CommandLinePaths(argc, argv);
  if (!paths.isEmpty()) quillock::frmMain->SelectItems(paths);
  const int result = application.exec();
  quillock::DestroyLongLivedWindows();
  return result;
}
