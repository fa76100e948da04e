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
#include <memory>

#include "desktop/app/app_windows.h"
#include "desktop/common/radio_group.h"
#include "desktop/jobs/password_dialog.h"
#include "desktop/main/browser_pane.h"
#include "desktop/main/main_window.h"
#include "desktop/settings/settings_dialog.h"
#include "window_parts.h"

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

// The program's windows of the running test, as the program entry makes them.
inline std::unique_ptr<quillock::AppWindows>& Program() {
  static std::unique_ptr<quillock::AppWindows> windows;
  return windows;
}

inline quillock::MainWindow& Main() { return Program()->mainWindow(); }
inline quillock::PasswordDialog& PassDialog() { return Program()->passwordDialog(); }
// The paths of the files the Encrypt and Decrypt commands handed the dialog.
inline QStringList DialogFiles() {
  QStringList files;
  // In Qt's form: the window hands the jobs native paths.
  for (const auto& file : PassDialog().selection().files)
    files.append(QDir::fromNativeSeparators(QString::fromStdU16String(file.path.u16string())));
  return files;
}
inline quillock::SettingsDialog& Settings() { return Program()->settingsDialog(); }

// Creates the windows; the windows of an earlier start must have ended.
inline void CreateProgram() { Program() = std::make_unique<quillock::AppWindows>(); }

inline void StartProgram() {
  CreateProgram();
  Main().show();
  QVERIFY(QTest::qWaitForWindowExposed(&Main()));
}

// Ends the windows; they keep their choices as they go.
inline void EndProgram() { Program().reset(); }

inline quillock::BrowserPane* Pane() { return PartOf<quillock::BrowserPane>(&Main(), "TV"); }
inline quillock::RadioGroup* Algorithms() { return PartOf<quillock::RadioGroup>(&Main(), "cmbAlgorithm"); }
inline quillock::RadioGroup* SourceActions() { return PartOf<quillock::RadioGroup>(&Main(), "rdSource"); }
inline QTreeWidget* Log() { return PartOf<QTreeWidget>(&Main(), "LVMessages"); }
// A check box of the settings dialog, named as its option is stored.
inline QCheckBox* Option(const char* name) { return PartOf<QCheckBox>(&Settings(), name); }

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
  quillock::BrowserPane* pane = Pane();
  pane->selectionModel()->clearSelection();
  const QString focus = focused.isEmpty() ? paths.last() : focused;
  pane->showPath(focus);
  for (const QString& path : paths) {
    const QModelIndex item = pane->driveModel()->indexOfPath(path);
    QVERIFY2(item.isValid(), qPrintable(path));
    pane->selectionModel()->select(item, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

inline QStringList LogLines() {
  QStringList lines;
  QTreeWidget* log = Log();
  for (int i = 0; i < log->topLevelItemCount(); ++i) lines.append(log->topLevelItem(i)->text(0));
  return lines;
}

// Shows a folder in the pane, open, with all its entries read and sorted.
inline void ShowFolder(const QString& folder) {
  const int entries =
      int(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size());
  quillock::BrowserPane* pane = Pane();
  pane->showPath(folder);
  const QModelIndex item = pane->driveModel()->indexOfPath(folder);
  pane->expand(item);
  QTRY_COMPARE(pane->driveModel()->rowCount(pane->driveModel()->indexOfPath(folder)), entries);
  QTest::qWait(50);  // the model sorts a moment after it has read a folder
}

}  // namespace test_support
