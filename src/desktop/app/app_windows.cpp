#include "desktop/app/app_windows.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include "desktop/jobs/password_dialog.h"
#include "platform/qt/registry_store.h"
#include "desktop/settings/program_password_dialog.h"
#include "desktop/settings/settings_dialog.h"
#include "desktop/jobs/shred_window.h"
#include "desktop/main/browser_pane.h"
#include "desktop/common/error_report.h"
#include "desktop/main/main_window.h"
#include "desktop/common/message_dialog.h"
#include "desktop/common/radio_group.h"

namespace quillock {

namespace {

void WirePasswordDialog() {
  PassHooks& hooks = frmPass->hooks;
  hooks.algorithmIndex = [] { return frmMain->cmbAlgorithm->ItemIndex(); };
  hooks.algorithmCaption = [] { return frmMain->cmbAlgorithm->SelectedText(); };
  hooks.sourceAction = [] { return frmMain->rdSource->ItemIndex(); };
  hooks.keepDate = [] { return frmSettings->Options().keepDate; };
  hooks.markHidden = [] { return frmSettings->Options().markHidden; };
  hooks.showPasswords = [] { return frmSettings->Options().showPasswords; };
  hooks.clearPasswords = [] { return frmSettings->Options().clearPasswords; };
  hooks.keyStrength = [] { return frmSettings->Options().keyStrength; };
  hooks.showMessageBox = ShowMessageBox;
  hooks.appendLog = [](const QString& text, int picture) { frmMain->AddMessage(text, picture); };
  hooks.refreshBrowser = [] { frmMain->bRefreshClick(); };
  hooks.reportError = ReportError;
  hooks.jobRunning = [](bool running) { frmMain->TV->Model()->SetMarkerReadsPaused(running); };
}

}  // namespace

QStringList CommandLinePaths(int argc, const char* const* argv) {
  QStringList paths;
  for (int i = 1; i < argc; ++i) {
    const QString path = QFile::decodeName(argv[i]);
    if (!path.isEmpty()) paths.append(QFileInfo(path).absoluteFilePath());
  }
  return paths;
}

void CreateLongLivedWindows() {
  // A damaged or unreadable store is shown like any other failure; the
  // windows then start with their defaults.
  platform::SetRegistryErrorReporter([](const QString& message) {
    ReportError(std::make_exception_ptr(std::runtime_error(message.toStdString())));
  });
  frmMain = new MainWindow;
  frmShred = new ShredWindow(frmMain);
  frmPass = new PasswordDialog(frmMain);
  frmSettings = new SettingsDialog(frmMain);
  frmPasswordDlg = new ProgramPasswordDialog(frmMain);
  frmMessage = new MessageDialog(frmMain);

  frmSettings->showMessageBox = ShowMessageBox;
  frmMain->options = [] { return frmSettings->Options(); };
  WirePasswordDialog();
}

void DestroyLongLivedWindows() {
  // The dialogs are children of the main window and go with it.
  delete frmMain;
  frmMain = nullptr;
  frmShred = nullptr;
  frmPass = nullptr;
  frmSettings = nullptr;
  frmPasswordDlg = nullptr;
  frmMessage = nullptr;
}

}  // namespace quillock
