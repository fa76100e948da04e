// The Shred command's loop over the selection.

#include "desktop/jobs/shred_selection.h"

#include <QString>

#include "desktop/common/error_report.h"
#include "desktop/common/permanent_delete.h"
#include "desktop/jobs/folder_search.h"
#include "desktop/jobs/shred_relay.h"
#include "desktop/jobs/shred_window.h"
#include "desktop/jobs/worker_thread.h"
#include "platform/qt/path_text.h"

namespace quillock {

namespace fs = std::filesystem;

namespace {

QString textOf(const fs::path& path) { return platform::NativePathText(path); }

QString nameOf(const fs::path& path) { return platform::PathText(path.filename()); }

QString position(std::int64_t position, std::int64_t total) {
  return QStringLiteral("%1  of  %2").arg(position).arg(total);
}

// A folder, or a link to one: a selected link is the person's own choice of
// folder. Anything else, and a path that names nothing, is a file.
bool isDirectoryPath(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(fs::status(path, ignored));
}

std::int64_t sizeOf(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : std::int64_t(size);
}

// Marks the window as running for the length of a run and, however the run
// ends, refreshes the pane and closes the window.
class ShredRun {
 public:
  ShredRun(ShredWindow& window, int itemCount, const ShredHooks& hooks) : m_window(window), m_hooks(hooks) {
    m_window.beginRun(itemCount);
  }
  ~ShredRun() {
    // Also while a failure of the run unwinds: a failing refresh is shown
    // here, since it cannot be raised on top of the other.
    if (m_hooks.refreshBrowser) runReported(m_hooks.refreshBrowser);
    m_window.endRun();
  }

 private:
  ShredWindow& m_window;
  const ShredHooks& m_hooks;
};

void showInUseWarning(const ShredHooks& hooks) {
  hooks.messages.showMessage(QStringLiteral("Some files can not be shredded because they are in use.!"),
                             MessageKind::Warning, MessageButtons::OK);
}

// Outcome of one wipe: done, failed (the file could not be opened), or
// ended by Cancel.
enum class Wipe { Done, Failed, Cancelled };

Wipe shredOne(ShredRelay& relay, const fs::path& path) {
  relay.beginFile(sizeOf(path));
  const bool wiped = ShredFile(path, relay);
  relay.endFile();
  if (!wiped) return Wipe::Failed;
  return relay.CancelRequested() ? Wipe::Cancelled : Wipe::Done;
}

// The work of the whole command, counted before it starts: the selected
// files and every file the search finds in the selected folders.
std::int64_t workOfSelection(const std::vector<fs::path>& work) {
  std::int64_t total = 0;
  for (const fs::path& item : work) {
    if (!isDirectoryPath(item)) {
      total += ShredRelay::workOf(sizeOf(item));
      continue;
    }
    FolderSearch search;
    search.search(item);
    for (const fs::path& file : search.files()) total += ShredRelay::workOf(sizeOf(file));
  }
  return total;
}

// The loop over the selection, on the command's own thread; true when a
// file could not be wiped.
bool shredItems(const std::vector<fs::path>& work, std::int32_t fileCount, ShredRelay& relay) {
  relay.setJobWork(workOfSelection(work));
  FolderSearch search;
  int handled = 0;
  // The position of a selected file counts selected files only, so that it
  // never runs past its total when folders are selected too.
  int filesReached = 0;
  bool failed = false;
  for (const fs::path& item : work) {
    if (relay.CancelRequested()) continue;
    relay.showOverall(handled + 1);

    if (!isDirectoryPath(item)) {
      ++filesReached;
      relay.showFolder(QStringLiteral("Folder: ") + textOf(item.parent_path() / ""));
      relay.showFile(QStringLiteral("File: ") + nameOf(item), position(filesReached, fileCount));
      switch (shredOne(relay, item)) {
        case Wipe::Done: ++handled; break;
        case Wipe::Failed: failed = true; ++handled; break;
        case Wipe::Cancelled: break;
      }
      continue;
    }

    search.clear();
    search.search(item);
    relay.showFolder(QStringLiteral("Folder: ") + textOf(item));
    ++handled;
    bool folderFailed = false;
    const std::vector<fs::path>& found = search.files();
    for (std::size_t j = 0; j < found.size(); ++j) {
      relay.showFile(QStringLiteral("File: ") + nameOf(found[j]),
                     position(std::int64_t(j) + 1, std::int64_t(found.size())));
      const Wipe outcome = shredOne(relay, found[j]);
      if (outcome == Wipe::Cancelled) break;
      if (outcome == Wipe::Failed) failed = folderFailed = true;
    }
    if (!relay.CancelRequested() && !folderFailed) {
      // Neither asks nor shows anything, so it runs on this thread.
      permanentDelete(nullptr, {item}, {.confirm = false, .showErrors = false});
    }
  }
  return failed;
}

}  // namespace

void shredSelection(ShredWindow& window, const std::vector<fs::path>& selection, const ShredHooks& hooks) {
  if (window.isRunning()) return;
  const std::vector<fs::path> work(selection.rbegin(), selection.rend());
  ShredRun run(window, int(work.size()), hooks);

  std::int32_t fileCount = 0;
  for (const fs::path& item : work) {
    if (!isDirectoryPath(item)) ++fileCount;
  }

  ShredRelay relay([&window] { return window.cancelRequested(); });
  window.follow(relay);
  bool failed = false;
  const std::exception_ptr escaped = runOnWorkerThread([&] { failed = shredItems(work, fileCount, relay); });
  if (escaped) std::rethrow_exception(escaped);
  if (failed) showInUseWarning(hooks);
}

void confirmAndShredSelection(ShredWindow& window, const std::vector<fs::path>& selection,
                              const ShredHooks& hooks) {
  const MessageAnswer answer =
      hooks.messages.showMessage(QStringLiteral("Are you sure you wont to shred selected file(s)? "),
                                 MessageKind::Confirm, MessageButtons::YesCancel);
  if (answer == MessageAnswer::Left) shredSelection(window, selection, hooks);
}

}  // namespace quillock
