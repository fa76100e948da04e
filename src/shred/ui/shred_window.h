#pragma once
// The Shred command and its window: every selected file, and every file in
// every selected folder, is overwritten three times, renamed and deleted;
// folders whose files all went are then removed. The window shows the folder
// and file at work, the position, the pass, two bars and a progress text,
// and offers Cancel. The loop runs on a thread of its own (ShredRelay brings
// its outputs over), so the window stays responsive while files are wiped.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include <QDialog>
#include <QString>

#include "shred/ui/folder_search.h"
#include "shred/ui/progress_meter.h"
#include "shred/wipe.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace quillock {

class ShredWindow : public QDialog {
  Q_OBJECT

 public:
  explicit ShredWindow(QWidget* parent = nullptr);
  ~ShredWindow() override;

  QLabel* labFolder;
  QLabel* labTitle;
  QLabel* labProcessed;
  QProgressBar* ProgressBar2;  // over the selected items
  QProgressBar* ProgressBar1;  // over the current pass of the current file
  QLabel* labMetod;
  QLabel* labProgressDetail;  // percent of file and of all, speed, time left
  QPushButton* btnCancel;
  // Used by the loop on its own thread while a command runs.
  FolderSearch JV;

  // Selected items that are not folders, counted when a Shred command starts.
  std::int32_t ShredFileCount = 0;

  // True while a Shred command runs in this window.
  bool Running() const { return running_; }
  // Cancel was pressed during this run; asked from the loop's thread.
  bool CancelRequested() const { return cancelRequested_.load(); }

  // What the loop and the wipe report, shown on the window's thread.
  void ShowOverall(int position);
  void ShowFolder(const QString& text);
  void ShowFile(const QString& title, const QString& position);
  void PassStarted(int pass);
  void PassReset(int pass, quint64 fileSize);
  void PassProgress(int pass, quint64 kilobytesWritten);
  void PassFinished();
  void ShowProgress(const quillock::ProgressAmounts& amounts);

 signals:
  // The window has shown a new file or pass of the run.
  void Shown();

 public slots:
  void btnCancelClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void DescribeControls();

  friend class ShredRun;
  bool running_ = false;
  std::atomic<bool> cancelRequested_{false};
  ProgressMeter meter_;
};

extern ShredWindow* frmShred;

struct ShredHooks {
  // The program's message box (text, kind, buttons) -> 1 or 2.
  std::function<int(const QString& text, int kind, int buttons)> showMessageBox;
  // The browser pane's refresh, as the toolbar's Refresh does it.
  std::function<void()> refreshBrowser;
};

// The Shred command after its confirmation. selection is in the pane's order;
// the command walks it from the last item to the first. Shows frmShred
// (created when missing) modeless while it runs and closes it at the end. A
// second call while one runs returns at once.
void ShredSelection(const std::vector<std::filesystem::path>& selection, const ShredHooks& hooks);

// The Shred Files command: asks "Are you sure you wont to shred selected
// file(s)? " with the program's box (Confirm, Yes and Cancel) and shreds on Yes.
void ConfirmAndShredSelection(const std::vector<std::filesystem::path>& selection, const ShredHooks& hooks);

}  // namespace quillock
