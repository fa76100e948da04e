#pragma once
// The Shred command and its window: every selected file, and every file in
// every selected folder, is overwritten three times, renamed and deleted;
// folders whose files all went are then removed. The window shows the folder
// and file at work, the position, the pass and two bars, and offers Cancel.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include <QDialog>
#include <QString>

#include "shred/ui/folder_search.h"
#include "shred/wipe.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace quillock {

class TfrmShred : public QDialog, public WipeDisplay {
  Q_OBJECT

 public:
  explicit TfrmShred(QWidget* parent = nullptr);
  ~TfrmShred() override;

  QLabel* labFolder;
  QLabel* labTitle;
  QLabel* labProcessed;
  QProgressBar* ProgressBar2;  // over the selected items
  QProgressBar* ProgressBar1;  // over the current pass of the current file
  QLabel* labMetod;
  QPushButton* btnCancel;
  FolderSearch JV;

  // Selected items that are not folders, counted when a Shred command starts.
  std::int32_t ShredFileCount = 0;

  // True while a Shred command runs in this window.
  bool Running() const { return running_; }

  // The wipe's display: the pass label and the bar of the current pass.
  bool HonoursCancel() const override { return true; }
  void PassStarted(int pass) override;
  void PassReset(int pass, std::uint64_t fileSize) override;
  void PassProgress(int pass, std::uint64_t kilobytesWritten, const std::string& fileName) override;
  void PassFinished() override;
  void ProcessEvents() override;

 public slots:
  void btnCancelClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  friend class ShredRun;
  bool running_ = false;
};

extern TfrmShred* frmShred;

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
