#pragma once
// Deleting files and folders for good, as the shell's delete operation does
// when it is not allowed to use the trash: folders go with everything in
// them, links are removed and never followed. No progress window is shown.

#include <filesystem>
#include <vector>

class QWidget;

namespace quillock {

struct PermanentDeleteOptions {
  // Ask "Are you sure you want to permanently delete ...?" first.
  bool confirm = true;
  // Show each failure with Try Again, Skip and Cancel. Without it the first
  // failure ends the operation silently.
  bool showErrors = true;
};

// Deletes the items in the order given. Returns true when every item is
// gone, false when the person declined, cancelled or something stayed.
// Raises std::invalid_argument for an empty list: there is nothing to ask about.
bool permanentDelete(QWidget* parent, const std::vector<std::filesystem::path>& items,
                     const PermanentDeleteOptions& options);

}  // namespace quillock
