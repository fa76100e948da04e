#pragma once
// The long-lived windows, created once in a fixed order and wired to each
// other through their hooks. The program entry and the window tests both
// start the program this way.

#include <QStringList>

namespace quillock {

// The paths given on the command line (what "Open with" passes), made
// absolute against the working folder. Every argument after the program's
// name is a path, whatever it looks like: no options are read.
QStringList CommandLinePaths(int argc, const char* const* argv);

// Creates the main window, the shred window, the password dialog, the
// settings dialog, the program-password dialog and the message box, in that
// order, and connects what each needs of the others.
void CreateLongLivedWindows();
void DestroyLongLivedWindows();

}  // namespace quillock
