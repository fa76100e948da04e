// The Shred command over the engine's walk and shred job.

#include "desktop/jobs/shred_selection.h"

#include "desktop/common/error_report.h"
#include "desktop/jobs/shred_relay.h"
#include "desktop/jobs/shred_window.h"
#include "desktop/jobs/worker_thread.h"
#include "jobs/removal.h"
#include "platform/qt/path_text.h"

namespace quillock {

namespace fs = std::filesystem;

namespace {

// Marks the window as running for the length of a run and, however the run
// ends, refreshes the pane and closes the window.
class ShredRun {
 public:
  ShredRun(ShredWindow& window, const RemovalHooks& hooks) : m_window(window), m_hooks(hooks) { m_window.beginRun(); }
  ~ShredRun() {
    // Also while a failure of the run unwinds: a failing refresh is shown
    // here, since it cannot be raised on top of the other.
    if (m_hooks.refreshBrowser) runReported(m_hooks.refreshBrowser);
    m_window.endRun();
  }

 private:
  ShredWindow& m_window;
  const RemovalHooks& m_hooks;
};

// What a cancelled run leaves, first: files already shredded are gone, a
// file stopped in its passes keeps its name, partly overwritten.
QString cancelSummary(const JobReport& report, std::size_t fileCount) {
  QString summary = QStringLiteral("Shredding cancelled: %1 of %2 files shredded.").arg(report.FilesDone).arg(fileCount);
  for (const fs::path& file : report.PartlyOverwrittenFiles)
    summary += QStringLiteral("\n%1: partly overwritten, not deleted.").arg(platform::NativePathText(file));
  return summary;
}

// One box at the end: the engine's notice (files in use, or the log to
// check), after the summary of a cancel.
void showOutcome(const RemovalHooks& hooks, const JobReport& report, std::size_t fileCount, const QString& notice) {
  QStringList lines;
  if (report.Cancelled) lines << cancelSummary(report, fileCount);
  if (!notice.isEmpty()) lines << notice;
  if (lines.isEmpty()) return;
  hooks.messages.showMessage(lines.join(QStringLiteral("\n\n")), MessageKind::Warning, MessageButtons::OK);
}

}  // namespace

void shredSelection(ShredWindow& window, const std::vector<fs::path>& selection, const RemovalHooks& hooks) {
  if (window.isRunning()) return;
  ShredRun run(window, hooks);
  ShredRelay relay([&window] { return window.cancelRequested(); });
  window.follow(relay);
  if (hooks.addLogLine)
    QObject::connect(&relay, &ShredRelay::logLineAdded, &window, hooks.addLogLine, Qt::QueuedConnection);

  RemovalRequest request;
  JobReport report;
  const std::vector<fs::path> lastToFirst(selection.rbegin(), selection.rend());
  const std::exception_ptr escaped = runOnWorkerThread([&] {
    request.Items = ExpandSelection(lastToFirst, {.walkFolders = true, .purpose = WalkFor::Shred, .folderHint = {}});
    relay.measure(request.Items);
    ShredFiles(request, relay, report);
  });
  if (escaped) std::rethrow_exception(escaped);
  showOutcome(hooks, report, request.Items.files.size(), relay.notice());
}

void confirmAndShredSelection(ShredWindow& window, const std::vector<fs::path>& selection,
                              const RemovalHooks& hooks) {
  const MessageAnswer answer =
      hooks.messages.showMessage(QStringLiteral("Are you sure you wont to shred selected file(s)? "),
                                 MessageKind::Confirm, MessageButtons::YesCancel);
  if (answer == MessageAnswer::Left) shredSelection(window, selection, hooks);
}

}  // namespace quillock
