#pragma once
// The question asked before items are deleted for good (no trash): it names
// the one item, or counts them, and says that a folder goes with everything
// in it.

#include <filesystem>
#include <vector>

class QWidget;

namespace quillock {

// True when the person answers Yes. items is not empty.
bool confirmPermanentDelete(QWidget* parent, const std::vector<std::filesystem::path>& items);

}  // namespace quillock
