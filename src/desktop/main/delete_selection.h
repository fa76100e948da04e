#pragma once
// The Delete command: the selection goes for good (no trash), after the
// program's own question and the shell's confirmation; the shell's error
// boxes report what cannot be removed.

#include <filesystem>
#include <functional>
#include <vector>

#include <QString>

class QWidget;

namespace quillock {

// Deletes the selection, walked from its last item to its first, with the
// shell's confirmation and error boxes and no progress window. Raises
// std::invalid_argument for an empty selection, which the application's
// error report shows; nothing is deleted then.
void DeleteSelection(QWidget* parent, const std::vector<std::filesystem::path>& selection);

using MessageBoxFunction = std::function<int(const QString& text, int kind, int buttons)>;

// The Delete Files command: asks "Are you sure you wont to delete selected
// file(s)?" with the program's box (Confirm, Yes and Cancel) and deletes on Yes.
void ConfirmAndDeleteSelection(QWidget* parent, const std::vector<std::filesystem::path>& selection,
                               const MessageBoxFunction& showMessageBox);

}  // namespace quillock
