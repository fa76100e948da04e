#pragma once
// The long-lived windows, created once in a fixed order and wired to each
// other through their hooks. The program entry and the window tests both
// start the program this way.

namespace quillock {

// Creates the main window, the shred window, the password dialog, the
// settings dialog, the program-password dialog and the message box, in that
// order, and connects what each needs of the others.
void CreateLongLivedWindows();
void DestroyLongLivedWindows();

}  // namespace quillock
