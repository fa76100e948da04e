#pragma once
// The Delete command: the selection goes for good (no trash), after the
// program's own question and the delete confirmation. Every file, link and
// other entry goes through the folder the walk found it in, then each
// selected folder and the folders below it once they are empty; what stays
// is named in the message log with the reason.

#include <filesystem>
#include <vector>

#include "desktop/jobs/shred_selection.h"

class QWidget;

namespace quillock {

// Deletes the selection, walked from its last item to its first, after the
// delete confirmation, with no progress window. Raises
// std::invalid_argument for an empty selection, which the application's
// error report shows; nothing is deleted then.
void deleteSelection(QWidget* parent, const std::vector<std::filesystem::path>& selection,
                     const RemovalHooks& hooks);

// The Delete Files command: asks "Are you sure you wont to delete selected
// file(s)?" with the program's box (Confirm, Yes and Cancel) and deletes on Yes.
void confirmAndDeleteSelection(QWidget* parent, const std::vector<std::filesystem::path>& selection,
                               const RemovalHooks& hooks);

}  // namespace quillock
