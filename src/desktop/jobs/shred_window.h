#pragma once
// The Shred command's window: the folder and file at work, the position, the
// pass, two bars and a progress text, and Cancel. The command's loop runs on
// a thread of its own (see shred_selection.h); what it reports reaches the
// window through a ShredRelay, so the window stays responsive meanwhile.

#include <atomic>
#include <cstdint>

#include <QDialog>
#include <QString>

#include "desktop/jobs/progress_meter.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace quillock {

class ShredRelay;

class ShredWindow : public QDialog {
  Q_OBJECT

 public:
  explicit ShredWindow(QWidget* parent = nullptr);

  // True while a Shred command runs in this window.
  bool isRunning() const { return m_running; }
  // Cancel was pressed during this run; asked from the loop's thread.
  bool cancelRequested() const { return m_cancelRequested.load(); }

  // A Shred command begins: the window shows itself, modeless, with its
  // bars at the start; the job sets the count of files once it has walked
  // the selection.
  void beginRun();
  // Shows, on the window's thread, what the command's loop reports.
  void follow(ShredRelay& relay);
  // The command has ended, however it ended: the window closes.
  void endRun();

 signals:
  // The window has shown a new file or pass of the run.
  void shown();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void describeControls();
  void requestCancel();

  void setOverallRange(int fileCount);
  void showOverall(int position);
  void showFolder(const QString& text);
  void showFile(const QString& title, const QString& position);
  void showPassStarted(int pass);
  void resetPassBar(int pass, quint64 fileSize);
  void movePassBar(int pass, quint64 kilobytesWritten);
  void fillPassBar();
  void showProgress(const quillock::ProgressAmounts& amounts);

  QLabel* m_folder;
  QLabel* m_file;
  QLabel* m_position;
  QProgressBar* m_itemsBar;  // over the files of the selection
  QProgressBar* m_passBar;   // over the current pass of the current file
  QLabel* m_method;
  QLabel* m_progressDetail;  // percent of file and of all, speed, time left
  QPushButton* m_cancelButton;

  bool m_running = false;
  std::atomic<bool> m_cancelRequested{false};
  ProgressMeter m_meter;
};

}  // namespace quillock
