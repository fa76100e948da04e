#include "desktop/main/delete_selection.h"

#include "desktop/common/permanent_delete.h"
#include "desktop/common/message_kinds.h"

namespace quillock {

void DeleteSelection(QWidget* parent, const std::vector<std::filesystem::path>& selection) {
  const std::vector<std::filesystem::path> lastToFirst(selection.rbegin(), selection.rend());
  platform::PermanentDelete(parent, lastToFirst, {.confirm = true, .showErrors = true});
}

void ConfirmAndDeleteSelection(QWidget* parent, const std::vector<std::filesystem::path>& selection,
                               const MessageBoxFunction& showMessageBox) {
  if (showMessageBox(QStringLiteral("Are you sure you wont to delete selected file(s)?"), mkConfirm,
                     mbYesCancel) == mrLeft) {
    DeleteSelection(parent, selection);
  }
}

}  // namespace quillock
