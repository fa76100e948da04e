// The Shred command's loop over the selection.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>

#include "platform/qt/path_text.h"
#include "shred/ui/shred_window.h"
#include "shred/ui/shred_relay.h"
#include "shred/ui/worker_thread.h"
#include "widgets/message_kinds.h"
#include "widgets/permanent_delete.h"

namespace quillock {

namespace fs = std::filesystem;

namespace {


QString Text(const fs::path& path) { return platform::NativePathText(path); }

QString NameOf(const fs::path& path) { return platform::PathText(path.filename()); }

QString Position(std::int64_t position, std::int64_t total) {
  return QStringLiteral("%1  of  %2").arg(position).arg(total);
}

// A folder, or a link to one: a selected link is the person's own choice of
// folder. Anything else, and a path that names nothing, is a file.
bool IsDirectoryPath(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(fs::status(path, ignored));
}

bool CancelRequested() { return frmShred && frmShred->CancelRequested(); }

std::int64_t SizeOf(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : std::int64_t(size);
}

}  // namespace

// Marks the window as running for the length of a run and, however the run
// ends, refreshes the pane and closes the window.
class ShredRun {
 public:
  ShredRun(ShredWindow& window, const ShredHooks& hooks) : window_(window), hooks_(hooks) {
    window_.running_ = true;
    window_.cancelRequested_ = false;
    window_.labProgressDetail->clear();
    window_.meter_.Start();
  }
  ~ShredRun() {
    if (hooks_.refreshBrowser) {
      try {
        hooks_.refreshBrowser();
      } catch (...) {
      }
    }
    window_.running_ = false;
    window_.hide();
  }

 private:
  ShredWindow& window_;
  const ShredHooks& hooks_;
};

namespace {

void ShowInUseWarning(ShredWindow& window, const ShredHooks& hooks) {
  const QString text = QStringLiteral("Some files can not be shredded because they are in use.!");
  if (hooks.showMessageBox) {
    hooks.showMessageBox(text, mkWarning, mbOKOnly);
  } else {
    QMessageBox::warning(&window, QCoreApplication::applicationName(), text);
  }
}

// Outcome of one wipe: done, failed (the file could not be opened), or ended
// by Cancel. An exception that still escapes counts as none of them.
enum class Wipe { Done, Failed, Cancelled, Escaped };

Wipe ShredOne(ShredRelay& relay, const fs::path& path) {
  relay.BeginFile(SizeOf(path));
  Wipe outcome = Wipe::Escaped;
  try {
    if (!ShredFile(path, relay))
      outcome = Wipe::Failed;
    else
      outcome = CancelRequested() ? Wipe::Cancelled : Wipe::Done;
  } catch (...) {
  }
  relay.EndFile();
  return outcome;
}

// The work of the whole command, counted before it starts: the selected
// files and every file the search finds in the selected folders.
std::int64_t WorkOfSelection(const std::vector<fs::path>& work) {
  std::int64_t total = 0;
  for (const fs::path& item : work) {
    if (!IsDirectoryPath(item)) {
      total += ShredRelay::WorkOf(SizeOf(item));
      continue;
    }
    FolderSearch search;
    search.Search(item);
    for (const fs::path& file : search.Files()) total += ShredRelay::WorkOf(SizeOf(file));
  }
  return total;
}

// The loop over the selection, on the command's own thread; true when a
// file could not be wiped.
bool ShredItems(const std::vector<fs::path>& work, std::int32_t fileCount, FolderSearch& search,
                ShredRelay& relay) {
  relay.SetJobWork(WorkOfSelection(work));
  int handled = 0;
  // The position of a selected file counts selected files only, so that it
  // never runs past its total when folders are selected too.
  int filesReached = 0;
  bool failed = false;
  for (const fs::path& item : work) {
    if (CancelRequested()) continue;
    relay.ShowOverall(handled + 1);

    if (!IsDirectoryPath(item)) {
      ++filesReached;
      relay.ShowFolder(QStringLiteral("Folder: ") + Text(item.parent_path() / ""));
      relay.ShowFile(QStringLiteral("File: ") + NameOf(item), Position(filesReached, fileCount));
      switch (ShredOne(relay, item)) {
        case Wipe::Done: ++handled; break;
        case Wipe::Failed: failed = true; ++handled; break;
        case Wipe::Cancelled:
        case Wipe::Escaped: break;
      }
      continue;
    }

    search.Clear();
    search.Search(item);
    relay.ShowFolder(QStringLiteral("Folder: ") + Text(item));
    ++handled;
    bool folderFailed = false;
    const std::vector<fs::path>& found = search.Files();
    for (std::size_t j = 0; j < found.size(); ++j) {
      relay.ShowFile(QStringLiteral("File: ") + NameOf(found[j]),
                     Position(std::int64_t(j) + 1, std::int64_t(found.size())));
      const Wipe outcome = ShredOne(relay, found[j]);
      if (outcome == Wipe::Cancelled) break;
      if (outcome == Wipe::Failed) failed = folderFailed = true;
    }
    if (!CancelRequested() && !folderFailed) {
      try {
        // Neither asks nor shows anything, so it runs on this thread.
        platform::PermanentDelete(nullptr, {item}, {.confirm = false, .showErrors = false});
      } catch (...) {
      }
    }
  }
  return failed;
}

void Connect(ShredRelay& relay, ShredWindow& window) {
  constexpr Qt::ConnectionType queued = Qt::QueuedConnection;
  QObject::connect(&relay, &ShredRelay::OverallMoved, &window, &ShredWindow::ShowOverall, queued);
  QObject::connect(&relay, &ShredRelay::FolderChanged, &window, &ShredWindow::ShowFolder, queued);
  QObject::connect(&relay, &ShredRelay::FileChanged, &window, &ShredWindow::ShowFile, queued);
  QObject::connect(&relay, &ShredRelay::PassBegun, &window, &ShredWindow::PassStarted, queued);
  QObject::connect(&relay, &ShredRelay::PassBarReset, &window, &ShredWindow::PassReset, queued);
  QObject::connect(&relay, &ShredRelay::PassBarMoved, &window, &ShredWindow::PassProgress, queued);
  QObject::connect(&relay, &ShredRelay::PassBarFilled, &window, &ShredWindow::PassFinished, queued);
  QObject::connect(&relay, &ShredRelay::Moved, &window, &ShredWindow::ShowProgress, queued);
}

}  // namespace

void ShredSelection(const std::vector<fs::path>& selection, const ShredHooks& hooks) {
  if (frmShred == nullptr) frmShred = new ShredWindow;
  ShredWindow& window = *frmShred;
  if (window.Running()) return;
  ShredRun run(window, hooks);

  window.ShredFileCount = 0;
  const std::vector<fs::path> work(selection.rbegin(), selection.rend());
  for (const fs::path& item : work) {
    if (!IsDirectoryPath(item)) ++window.ShredFileCount;
  }

  window.ProgressBar2->setRange(0, std::max<int>(int(work.size()), 1));
  window.ProgressBar2->setValue(work.empty() ? 0 : 1);
  window.ProgressBar1->setValue(0);
  window.labFolder->setText(QStringLiteral("Folder: "));
  window.show();

  ShredRelay relay([&window] { return window.CancelRequested(); });
  Connect(relay, window);
  bool failed = false;
  const std::exception_ptr escaped = RunOnWorkerThread(
      [&, fileCount = window.ShredFileCount] { failed = ShredItems(work, fileCount, window.JV, relay); });
  if (escaped) std::rethrow_exception(escaped);
  if (failed) ShowInUseWarning(window, hooks);
}

void ConfirmAndShredSelection(const std::vector<fs::path>& selection, const ShredHooks& hooks) {
  const QString question = QStringLiteral("Are you sure you wont to shred selected file(s)? ");
  const int answer = hooks.showMessageBox
                         ? hooks.showMessageBox(question, mkConfirm, mbYesCancel)
                         : (QMessageBox::question(nullptr, QCoreApplication::applicationName(), question,
                                                  QMessageBox::Yes | QMessageBox::Cancel) == QMessageBox::Yes
                                ? mrLeft
                                : 2);
  if (answer == mrLeft) ShredSelection(selection, hooks);
}

}  // namespace quillock
