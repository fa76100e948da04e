#pragma once
// What the desktop shell does for the program: open a document, folder or web
// address with the user's default application, and show an item's properties.

#include <QString>

class QWidget;

namespace quillock {

// Opens a local path (absolute, or relative to the working folder) with its
// default application, or an address with a scheme (https:, mailto:) with
// the default browser or mail program. False when nothing could be asked to
// open it (no browser, no file manager, no handler); the caller decides
// whether to say so.
bool shellOpen(const QString& pathOrAddress);

// What a person reads when an address or folder could not be opened.
QString unopenedText(const QString& pathOrAddress);

// Asks the file manager to show the item's properties; when no file manager
// answers, shows a small properties window of our own. Failures are not
// reported.
void showProperties(QWidget* parent, const QString& path);

}  // namespace quillock
