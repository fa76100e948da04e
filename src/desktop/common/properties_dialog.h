#pragma once
// The properties window shown when no file manager offers its own.

#include <QString>

class QDialog;
class QWidget;

namespace quillock {

// Shows, modeless, the name, kind, location, size, times, owner and
// permissions of a file or folder. The window frees itself when closed.
QDialog* showOwnPropertiesDialog(QWidget* parent, const QString& path);

}  // namespace quillock
