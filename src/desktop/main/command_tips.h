#pragma once
// What each command of the main window does, in a sentence: the tooltip of
// its toolbar button, group bar item and menu item, and what a screen reader
// says about it. The shortcut, when the command has one, is added to the tip.

#include <QString>

class QAction;
class QWidget;

namespace quillock {

// The truth about shredding, for the Shred command and the Shred source action.
QString shredLimitsText();

// Gives every command action of the window (found by object name) its tip
// and accessible description.
void applyCommandTips(QWidget* window);

}  // namespace quillock
