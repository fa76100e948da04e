/*
 * Passes the selected paths to the platform's permanent delete in reverse order, with or without
 * the program's own question first.
 */
#include "ui/delete_selection.h"

#include "platform/qt/permanent_delete.h"

namespace quillock {

namespace {

// The three values repeat mkConfirm, mbYesCancel (1 | 8 = 9) and mrLeft of ui/frm_message.h, so a
// change there must be made here too.
constexpr int kConfirm = 3;
constexpr int kButtonsYesCancel = 1 | 8;
constexpr int kResultYes = 1;

}  // namespace

void DeleteSelection(QWidget* parent, const std::vector<std::filesystem::path>& selection) {
  const std::vector<std::filesystem::path> lastToFirst(selection.rbegin(), selection.rend());
  platform::PermanentDelete(parent, lastToFirst, {.confirm = true, .showErrors = true});
}

void ConfirmAndDeleteSelection(QWidget* parent, const std::vector<std::filesystem::path>& selection,
                               const MessageBoxFunction& showMessageBox) {
  if (showMessageBox(QStringLiteral("Are you sure you wont to delete selected file(s)?"), kConfirm,
                     kButtonsYesCancel) == kResultYes) {
    DeleteSelection(parent, selection);
  }
}

}  // namespace quillock
