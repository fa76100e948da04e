// The Shred command's loop over the selection.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>

#include "widgets/permanent_delete.h"
#include "shred/ui/frm_shred.h"
#include "widgets/message_kinds.h"

namespace quillock {

namespace fs = std::filesystem;

namespace {


QString Text(const fs::path& path) { return QDir::toNativeSeparators(QFile::decodeName(path.c_str())); }

QString NameOf(const fs::path& path) { return QFile::decodeName(path.filename().c_str()); }

QString Position(std::int64_t position, std::int64_t total) {
  return QStringLiteral("%1  of  %2").arg(position).arg(total);
}

// A folder, or a link to one: a selected link is the person's own choice of
// folder. Anything else, and a path that names nothing, is a file.
bool IsDirectoryPath(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(fs::status(path, ignored));
}

bool CancelRequested() { return ShredCancelRequested.load(); }

}  // namespace

// Marks the window as running for the length of a run and, however the run
// ends, refreshes the pane and closes the window.
class ShredRun {
 public:
  ShredRun(TfrmShred& window, const ShredHooks& hooks) : window_(window), hooks_(hooks) {
    window_.running_ = true;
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
  TfrmShred& window_;
  const ShredHooks& hooks_;
};

namespace {

void ShowInUseWarning(TfrmShred& window, const ShredHooks& hooks) {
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

Wipe ShredOne(TfrmShred& window, const fs::path& path) {
  try {
    if (!ShredFile(path, window)) return Wipe::Failed;
    return CancelRequested() ? Wipe::Cancelled : Wipe::Done;
  } catch (...) {
    return Wipe::Escaped;
  }
}

}  // namespace

void ShredSelection(const std::vector<fs::path>& selection, const ShredHooks& hooks) {
  if (frmShred == nullptr) frmShred = new TfrmShred;
  TfrmShred& window = *frmShred;
  if (window.Running()) return;
  ShredRun run(window, hooks);

  window.ShredFileCount = 0;
  ShredCancelRequested = false;
  const std::vector<fs::path> work(selection.rbegin(), selection.rend());
  for (const fs::path& item : work) {
    if (!IsDirectoryPath(item)) ++window.ShredFileCount;
  }

  window.ProgressBar2->setRange(0, std::max<int>(int(work.size()), 1));
  window.ProgressBar2->setValue(work.empty() ? 0 : 1);
  window.ProgressBar1->setValue(0);
  window.labFolder->setText(QStringLiteral("Folder: "));
  window.show();

  int handled = 0;
  // The position of a selected file counts selected files only, so that it
  // never runs past its total when folders are selected too.
  int filesReached = 0;
  bool failed = false;
  for (const fs::path& item : work) {
    if (CancelRequested()) continue;
    window.ProgressBar2->setValue(handled + 1);

    if (!IsDirectoryPath(item)) {
      ++filesReached;
      window.labFolder->setText(QStringLiteral("Folder: ") + Text(item.parent_path() / ""));
      window.labTitle->setText(QStringLiteral("File: ") + NameOf(item));
      window.labProcessed->setText(Position(filesReached, window.ShredFileCount));
      window.ProcessEvents();
      switch (ShredOne(window, item)) {
        case Wipe::Done: ++handled; break;
        case Wipe::Failed: failed = true; ++handled; break;
        case Wipe::Cancelled:
        case Wipe::Escaped: break;
      }
      continue;
    }

    window.JV.Clear();
    window.JV.Search(item);
    window.labFolder->setText(QStringLiteral("Folder: ") + Text(item));
    ++handled;
    bool folderFailed = false;
    const std::vector<fs::path>& found = window.JV.Files();
    for (std::size_t j = 0; j < found.size(); ++j) {
      window.labTitle->setText(QStringLiteral("File: ") + NameOf(found[j]));
      window.labProcessed->setText(Position(std::int64_t(j) + 1, std::int64_t(found.size())));
      window.ProcessEvents();
      const Wipe outcome = ShredOne(window, found[j]);
      if (outcome == Wipe::Cancelled) break;
      if (outcome == Wipe::Failed) failed = folderFailed = true;
    }
    if (!CancelRequested() && !folderFailed) {
      try {
        platform::PermanentDelete(&window, {item}, {.confirm = false, .showErrors = false});
      } catch (...) {
      }
    }
  }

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
