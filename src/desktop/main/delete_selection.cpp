#include "desktop/main/delete_selection.h"

#include <QString>

#include "desktop/common/message_boxes.h"
#include "desktop/common/permanent_delete.h"

namespace quillock {

void deleteSelection(QWidget* parent, const std::vector<std::filesystem::path>& selection) {
  const std::vector<std::filesystem::path> lastToFirst(selection.rbegin(), selection.rend());
  permanentDelete(parent, lastToFirst, {.confirm = true, .showErrors = true});
}

void confirmAndDeleteSelection(QWidget* parent, const std::vector<std::filesystem::path>& selection,
                               MessageBoxes& messages) {
  const MessageAnswer answer = messages.showMessage(QStringLiteral("Are you sure you wont to delete selected file(s)?"),
                                                    MessageKind::Confirm, MessageButtons::YesCancel);
  if (answer == MessageAnswer::Left) deleteSelection(parent, selection);
}

}  // namespace quillock
