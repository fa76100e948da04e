#pragma once
// What the window tests of the main window and the password dialog share:
// a private settings folder, the program's windows created as the entry
// creates them, files on disk, and selecting items in the browser pane.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "desktop/jobs/password_dialog.h"
#include "desktop/settings/settings_dialog.h"
#include "desktop/app/app_windows.h"
#include "desktop/main/browser_pane.h"
#include "desktop/main/main_window.h"

namespace test_support {

// Keeps the tests away from the person's real settings: the registry file
// lands in a temporary config folder.
inline QTemporaryDir& ConfigFolder() {
  static QTemporaryDir folder;
  return folder;
}

inline void UsePrivateSettings() {
  qputenv("XDG_CONFIG_HOME", ConfigFolder().path().toLocal8Bit());
}

inline void StartProgram() {
  quillock::CreateLongLivedWindows();
  quillock::frmMain->show();
  QVERIFY(QTest::qWaitForWindowExposed(quillock::frmMain));
}

inline void WriteFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(content), content.size());
}

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

inline QByteArray Pattern(int size, int seed = 7) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = char((i * 31 + seed * 17 + (i >> 8)) & 0xFF);
  return bytes;
}

// Selects the items of the paths in the pane, the focused one last given
// its focus, as clicks with Ctrl held would leave them.
inline void SelectInPane(const QStringList& paths, const QString& focused = {}) {
  quillock::TBrowserPane* pane = quillock::frmMain->TV;
  pane->selectionModel()->clearSelection();
  const QString focus = focused.isEmpty() ? paths.last() : focused;
  pane->ShowPath(focus);
  for (const QString& path : paths) {
    const QModelIndex item = pane->Model()->IndexOfPath(path);
    QVERIFY2(item.isValid(), qPrintable(path));
    pane->selectionModel()->select(item, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

inline QStringList LogLines() {
  QStringList lines;
  QTreeWidget* log = quillock::frmMain->LVMessages;
  for (int i = 0; i < log->topLevelItemCount(); ++i) lines.append(log->topLevelItem(i)->text(0));
  return lines;
}

}  // namespace test_support

namespace test_support {

// Shows a folder in the pane, open, with all its entries read and sorted.
inline void ShowFolder(const QString& folder) {
  const int entries = int(
      QDir(folder)
          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
          .size());
  quillock::TBrowserPane* pane = quillock::frmMain->TV;
  pane->ShowPath(folder);
  const QModelIndex item = pane->Model()->IndexOfPath(folder);
  pane->expand(item);
  QTRY_COMPARE(pane->Model()->rowCount(pane->Model()->IndexOfPath(folder)), entries);
  QTest::qWait(50);  // the model sorts a moment after it has read a folder
}

}  // namespace test_support
