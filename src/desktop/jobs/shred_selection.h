#pragma once
// The Shred command: every selected file, and every file in every selected
// folder, is overwritten three times, renamed and deleted; folders whose
// files all went are then removed. The loop runs on a thread of its own
// while the shred window shows where it is.

#include <filesystem>
#include <functional>
#include <vector>

#include "desktop/common/message_boxes.h"

namespace quillock {

class ShredWindow;

// What the command reaches outside its window.
struct ShredHooks {
  MessageBoxes& messages;
  // The browser pane's refresh, as the toolbar's Refresh does it.
  std::function<void()> refreshBrowser;
};

// The Shred command after its confirmation. selection is in the pane's order;
// the command walks it from the last item to the first. Shows the window
// modeless while it runs and closes it at the end. A second call while one
// runs returns at once.
void shredSelection(ShredWindow& window, const std::vector<std::filesystem::path>& selection,
                    const ShredHooks& hooks);

// The Shred Files command: asks "Are you sure you wont to shred selected
// file(s)? " with the program's box (Confirm, Yes and Cancel) and shreds on Yes.
void confirmAndShredSelection(ShredWindow& window, const std::vector<std::filesystem::path>& selection,
                              const ShredHooks& hooks);

}  // namespace quillock
