// The program entry: the application object, the long-lived windows, and the
// event loop until the main window closes. No command-line arguments are read.

#include <QStyleFactory>

#include "ui/app_windows.h"
#include "ui/error_report.h"
#include "ui/frm_main.h"
#include "ui/icons.h"

int main(int argc, char** argv) {
  // Only the program's own name reaches the application object, so not even
  // the toolkit's options are taken from the command line.
  int programNameOnly = argc > 0 ? 1 : 0;
  quillock::QuillockApplication application(programNameOnly, argv);
  QApplication::setApplicationName("Quillock");
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  quillock::Icons::Setup();

  quillock::CreateLongLivedWindows();
  quillock::frmMain->show();
  const int result = application.exec();
  quillock::DestroyLongLivedWindows();
  return result;
}
