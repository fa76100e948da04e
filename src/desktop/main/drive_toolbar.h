#pragma once
// The drive buttons above the browser pane: one per drive, each taking the
// pane there; its context menu also opens the drive in the file manager.

#include <QToolBar>

namespace quillock {

class BrowserPane;

class DriveToolbar : public QToolBar {
  Q_OBJECT

 public:
  explicit DriveToolbar(BrowserPane& pane, QWidget* parent = nullptr);

 private:
  // The buttons follow the pane's drives.
  void rebuild();

  BrowserPane& m_pane;
};

}  // namespace quillock
