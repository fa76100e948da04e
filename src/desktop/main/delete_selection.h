#pragma once
// The Delete command: the selection goes for good (no trash), after the
// program's own question and the shell's confirmation; the shell's error
// boxes report what cannot be removed.

#include <filesystem>
#include <vector>

class QWidget;

namespace quillock {

class MessageBoxes;

// Deletes the selection, walked from its last item to its first, with the
// shell's confirmation and error boxes and no progress window. Raises
// std::invalid_argument for an empty selection, which the application's
// error report shows; nothing is deleted then.
void deleteSelection(QWidget* parent, const std::vector<std::filesystem::path>& selection);

// The Delete Files command: asks "Are you sure you wont to delete selected
// file(s)?" with the program's box (Confirm, Yes and Cancel) and deletes on Yes.
void confirmAndDeleteSelection(QWidget* parent, const std::vector<std::filesystem::path>& selection,
                               MessageBoxes& messages);

}  // namespace quillock
