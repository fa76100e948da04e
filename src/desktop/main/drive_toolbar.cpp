/*
 * Fills a tool bar with a disabled caption and one button per entry of the pane's drive model, and
 * does so again when the pane reports changed drives. Clicks and menu choices pass the drive's
 * path and list position to the pane, which does the browsing.
 */
#include "desktop/main/drive_toolbar.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QToolButton>

#include "desktop/common/shell.h"
#include "desktop/main/browser_pane.h"

namespace quillock {

DriveToolbar::DriveToolbar(BrowserPane& pane, QWidget* parent) : QToolBar(parent), m_pane(pane) {
  setObjectName("VirtualDriveToolbar1");
  setIconSize(QSize(16, 16));
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setMovable(false);
  // The first fill is made directly; the signal covers later changes.
  rebuild();
  connect(&pane, &BrowserPane::drivesChanged, this, &DriveToolbar::rebuild);
}

void DriveToolbar::rebuild() {
  clear();
  QAction* caption = addAction(" Drives");
  caption->setEnabled(false);
  const QList<DriveEntry>& drives = m_pane.driveModel()->drives();
  for (int drive = 0; drive < drives.size(); ++drive) {
    const DriveEntry entry = drives[drive];
    QIcon icon = QIcon::fromTheme(entry.iconName);
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    QAction* button = addAction(icon, entry.label);
    button->setToolTip(QDir::toNativeSeparators(entry.path));
    // Entry and position are captured by value, since the loop's own are gone by the time of a
    // click. The position says which drive is meant when a path lies under two, as the home folder
    // does.
    connect(button, &QAction::triggered, &m_pane, [this, entry, drive] {
      m_pane.showPath(entry.path, drive);
      m_pane.expand(m_pane.currentIndex());
    });
    if (auto* tool = qobject_cast<QToolButton*>(widgetForAction(button))) {
      tool->setAutoRaise(true);
      tool->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(tool, &QWidget::customContextMenuRequested, tool, [this, tool, entry, drive](QPoint at) {
        QMenu menu;
        menu.addAction("Open", &m_pane, [this, entry, drive] { m_pane.showPath(entry.path, drive); });
        menu.addAction("Open in File Manager", &m_pane, [entry] { shellOpen(entry.path); });
        menu.exec(tool->mapToGlobal(at));
      });
    }
  }
}

}  // namespace quillock
