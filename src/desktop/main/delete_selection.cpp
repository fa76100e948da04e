/*
 * Runs the delete command from question to removal, on the calling thread.
 * confirmAndDeleteSelection asks first and hands over to deleteSelection, which refuses an empty
 * selection, asks for the permanent delete, expands the folders and starts the job. The job speaks
 * to the window through DeleteOutputs, which turns its calls into the hooks.
 */
#include "desktop/main/delete_selection.h"

#include <QString>
#include <stdexcept>

#include "desktop/common/delete_confirmation.h"
#include "desktop/common/message_boxes.h"
#include "jobs/removal.h"

namespace quillock {

namespace {

// The delete job's outputs: its log lines and its closing notice. It runs
// on the window's thread and shows no progress.
class DeleteOutputs : public JobProgress {
 public:
  explicit DeleteOutputs(const RemovalHooks& hooks) : m_hooks(hooks) {}

  void AppendLog(const std::string& text, int picture) override {
    // The log and refresh hooks may be unset and are then skipped; the message hook is used
    // without a test.
    if (m_hooks.addLogLine) m_hooks.addLogLine(QString::fromStdString(text), picture);
  }
  void RefreshBrowser() override {
    if (m_hooks.refreshBrowser) m_hooks.refreshBrowser();
  }
  void ShowMessage(const std::string& text) override {
    m_hooks.messages.showMessage(QString::fromStdString(text), MessageKind::Warning, MessageButtons::OK);
  }

 private:
  // Held by reference, so the hooks must outlive this object; deleteSelection keeps it within its
  // own call.
  const RemovalHooks& m_hooks;
};

}  // namespace

void deleteSelection(QWidget* parent, const std::vector<std::filesystem::path>& selection,
                     const RemovalHooks& hooks) {
  if (selection.empty()) throw std::invalid_argument("There are no files or folders to delete.");
  // A selection of a, b, c is confirmed and walked as c, b, a.
  const std::vector<std::filesystem::path> lastToFirst(selection.rbegin(), selection.rend());
  if (!confirmPermanentDelete(parent, lastToFirst)) return;
  RemovalRequest request;
  request.Items = ExpandSelection(lastToFirst, {.walkFolders = true, .purpose = WalkFor::Delete, .folderHint = {}});
  DeleteOutputs outputs(hooks);
  JobReport report;
  DeleteFiles(request, outputs, report);
}

void confirmAndDeleteSelection(QWidget* parent, const std::vector<std::filesystem::path>& selection,
                               const RemovalHooks& hooks) {
  const MessageAnswer answer =
      hooks.messages.showMessage(QStringLiteral("Are you sure you wont to delete selected file(s)?"),
                                 MessageKind::Confirm, MessageButtons::YesCancel);
  if (answer == MessageAnswer::Left) deleteSelection(parent, selection, hooks);
}

}  // namespace quillock
