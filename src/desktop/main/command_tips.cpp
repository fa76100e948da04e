/*
 * Gives the window's actions their help texts: applyCommandTips walks a fixed table and looks up
 * each action by object name among the window's children. The tooltip gets the sentence plus the
 * shortcut, the status tip the sentence alone. The shortcut is read once at that moment, so
 * actions, names and shortcuts must be set before the call; a later change of shortcut does not
 * reach the tooltip.
 */
#include "desktop/main/command_tips.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace quillock {

namespace {

struct CommandTip {
  const char* objectName;
  // Null makes applyCommandTips take the text of shredLimitsText() instead.
  const char* tip;
};

constexpr CommandTip kCommandTips[] = {
    {"bLast", "Go back to the folder shown before"},
    {"bNext", "Go forward to the folder shown after this one"},
    {"bRefresh", "Read the folders again, keeping the current folder, selection and scroll position"},
    {"bExplorer", "Show the selected folder, or the folder holding the selected file, in the file manager"},
    {"bHelp", "Open the online help in the web browser"},
    {"bUpdate", "Open the web site's update page to see whether a newer version is out"},
    {"bAbout", "Show the program's version, web site and contact address"},
    {"btnExit", "Close the program"},
    {"pEncryptItems0", "Encrypt the selected files with a password"},
    {"pEncryptItems1", "Decrypt the selected encrypted files with their password"},
    {"gToolsItems0", "Delete the selected files and folders"},
    {"gToolsItems1", nullptr},  // the shred text below
    {"gToolsItems2", "Open the selected file with the application it belongs to"},
    {"gToolsItems3", "Show the properties of the selected item"},
    {"pSettingsItems0", "Change the options and the program password"},
    {"pHelpContents", "Show the help that comes with the program"},
    {"pHelpItems0", "Open the online help in the web browser"},
    {"pHelpItems1", "Open the web site's update page to see whether a newer version is out"},
    {"pHelpItems3", "Read about encryption on the web site"},
    {"pHelpItems4", "Show the program's version, web site and contact address"},
};

// With the shortcut Ctrl+Q, "Close the program" becomes "Close the program (Ctrl+Q)"; without a
// shortcut the tip is returned unchanged. Both values go into one arg() call, so a percent sign in
// the tip is not taken for a placeholder.
QString withShortcut(const QString& tip, const QAction& action) {
  if (action.shortcut().isEmpty()) return tip;
  return QString("%1 (%2)").arg(tip, action.shortcut().toString(QKeySequence::NativeText));
}

}  // namespace

QString shredLimitsText() {
  return QStringLiteral(
      "Shred overwrites each file three times (a pattern, its complement, a second pattern), "
      "renames it and "
      "deletes it. The passes reach only the place where the file lies now. They cannot reach "
      "the copies a system keeps elsewhere: on SSDs and flash memory (wear levelling moves "
      "writes to fresh cells), on copy-on-write and journaling file systems, in snapshots and "
      "in backups. The only sure protection is to encrypt a file that was never stored in "
      "plain text.");
}

void applyCommandTips(QWidget* window) {
  for (const CommandTip& entry : kCommandTips) {
    auto* action = window->findChild<QAction*>(QLatin1String(entry.objectName));
    // A window without one of the listed actions is allowed: that entry is passed over and the
    // rest still get their tips.
    if (!action) continue;
    const QString tip = entry.tip ? QString::fromLatin1(entry.tip) : shredLimitsText();
    action->setToolTip(withShortcut(tip, *action));
    action->setStatusTip(tip);
  }
}

}  // namespace quillock
