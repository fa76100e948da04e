#pragma once
// The Shred command: every selected file, and every file in every selected
// folder, is overwritten three times, renamed and deleted; folders the job
// emptied are then removed. The job runs on a thread of its own while the
// shred window shows where it is; what it did not do goes to the message log.

#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

#include "desktop/common/message_boxes.h"

namespace quillock {

class ShredWindow;

// What the Shred and Delete commands reach outside their windows.
struct RemovalHooks {
  MessageBoxes& messages;
  // The browser pane's refresh, as the toolbar's Refresh does it.
  std::function<void()> refreshBrowser;
  // A line of the message log (picture 0 information, 1 warning).
  std::function<void(const QString& text, int picture)> addLogLine;
};

// The Shred command after its confirmation. selection is in the pane's order;
// the command walks it from the last item to the first. Shows the window
// modeless while it runs and closes it at the end, then says what was left
// undone. A second call while one runs returns at once.
void shredSelection(ShredWindow& window, const std::vector<std::filesystem::path>& selection,
                    const RemovalHooks& hooks);

// The Shred Files command: asks "Are you sure you wont to shred selected
// file(s)? " with the program's box (Confirm, Yes and Cancel) and shreds on Yes.
void confirmAndShredSelection(ShredWindow& window, const std::vector<std::filesystem::path>& selection,
                              const RemovalHooks& hooks);

}  // namespace quillock
