// Each option of the settings dialog, chosen through the dialog and read
// back after a restart of the program's windows, changes what it names:
// the encryption's dates and hidden marks, whole folders in the Encrypt
// command, the password edits of the password dialog, and the password check
// at start-up.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "jobs/container.h"
#include "desktop/jobs/password_dialog.h"
#include "main_test_support.h"
#include "platform/filesystem.h"
#include "desktop/settings/program_password_dialog.h"
#include "desktop/settings/settings_dialog.h"
#include "desktop/app/app_windows.h"
#include "desktop/main/main_window.h"
#include "desktop/common/radio_group.h"
#include "windows_test_support.h"
#include "system_skips.h"

using namespace quillock;
using windows_test::ModalAnswerer;
using windows_test::TempConfigHome;

namespace {

constexpr std::int64_t kOldTimeMs = 1000000000000;  // September 2001

enum Option { kKeepDate, kMarkHidden, kEncDirs, kShowPasswords, kClearPasswords, kAskForPassword };

QCheckBox* Box(Option option) {
  QCheckBox* boxes[] = {frmSettings->KeepDate,      frmSettings->MarkHidden,     frmSettings->EncDirs,
                        frmSettings->ShowPasswords, frmSettings->ClearPasswords, frmSettings->AskForPassword};
  return boxes[option];
}

// Ends the program's windows while the private config folder still exists:
// they keep their choices when they go.
struct WindowsScope {
  ~WindowsScope() { DestroyLongLivedWindows(); }
};

// Sets one option through the dialog and its OK button, then ends and
// starts the program's windows again, as a new run would.
void ChooseAndRestart(Option option, bool on) {
  CreateLongLivedWindows();
  frmSettings->show();
  Box(option)->setChecked(on);
  frmSettings->edPass->setText(QStringLiteral("start"));
  frmSettings->edPass2->setText(QStringLiteral("start"));
  frmSettings->btnOK->click();
  QVERIFY(!frmSettings->isVisible());
  DestroyLongLivedWindows();
  CreateLongLivedWindows();
}

// Encrypts one file through the password dialog with Delete as the source
// action, the container taking the file's name.
void EncryptThroughTheDialog(const QString& file) {
  frmMain->rdSource->SetItemIndex(1);
  frmPass->FileList = {file};
  frmPass->DecryptMode = false;
  ModalAnswerer answerer;
  answerer.Next([](QWidget*) {
    frmPass->edPass1->setText(QStringLiteral("option"));
    frmPass->edPass2->setText(QStringLiteral("option"));
    QTest::mouseClick(frmPass->btnEncrypt, Qt::LeftButton);
    QVERIFY(frmPass->btnOk->isVisible());
    QTest::mouseClick(frmPass->btnOk, Qt::LeftButton);
  });
  frmPass->exec();
  QCOMPARE(answerer.Answered(), 1);
  QVERIFY(IsEncryptedFile(windows_test::PathOf(file)));
}

}  // namespace

class SettingsOptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyOptionChangesWhatItNames_data() {
    QTest::addColumn<int>("option");
    QTest::addColumn<bool>("on");
    const char* names[] = {"KeepDate", "MarkHidden", "EncDirs", "ShowPasswords", "ClearPasswords", "AskForPassword"};
    for (int option = kKeepDate; option <= kAskForPassword; ++option) {
      QTest::addRow("%s on", names[option]) << option << true;
      QTest::addRow("%s off", names[option]) << option << false;
    }
  }
  void everyOptionChangesWhatItNames() {
    QFETCH(int, option);
    QFETCH(bool, on);
    TempConfigHome home;
    WindowsScope windows;
    ChooseAndRestart(Option(option), on);
    QCOMPARE(Box(Option(option))->isChecked(), on);
    QTemporaryDir dir;
    const QString file = dir.filePath("letter.txt");
    QVERIFY(windows_test::WriteFile(file, windows_test::Pattern(5000, 3)));
    const auto path = windows_test::PathOf(file);

    switch (Option(option)) {
      case kKeepDate:
        QVERIFY(platform::SetLastWriteTime(path, kOldTimeMs));
        EncryptThroughTheDialog(file);
        QCOMPARE(platform::ReadFileTimes(path).lastWriteMs == kOldTimeMs, on);
        break;

      case kMarkHidden:
        EncryptThroughTheDialog(file);
        QCOMPARE(platform::GetAttributes(path)->hidden, on);
        break;

      case kEncDirs: {
        QVERIFY(windows_test::WriteFile(dir.filePath("folder/inner/deep.txt"), "deep"));
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        test_support::ShowFolder(dir.path());
        test_support::SelectInPane({dir.filePath("folder")});
        const QStringList expected = on ? QStringList{dir.filePath("folder/inner/deep.txt")} : QStringList{};
        QCOMPARE(frmMain->CollectJobFiles(), expected);
        break;
      }

      case kShowPasswords: {
        frmPass->FileList = {file};
        frmPass->DecryptMode = false;
        QLineEdit::EchoMode echo{};
        ModalAnswerer answerer;
        answerer.Next([&](QWidget*) {
          echo = frmPass->edPass1->echoMode();
          frmPass->btnCancel->click();
        });
        frmPass->exec();
        QCOMPARE(echo, on ? QLineEdit::Normal : QLineEdit::Password);
        break;
      }

      case kClearPasswords:
        EncryptThroughTheDialog(file);
        QCOMPARE(frmPass->edPass1->text().isEmpty(), on);
        break;

      case kAskForPassword: {
        ModalAnswerer answerer;
        answerer.Next([](QWidget* modal) {
          QCOMPARE(modal, frmPasswordDlg);
          frmPasswordDlg->CancelBtn->click();
        });
        QCOMPARE(ProgramPasswordCheck(), !on);
        QCOMPARE(answerer.Answered(), on ? 1 : 0);
        break;
      }
    }
  }
};

QTEST_MAIN(SettingsOptionsTest)
#include "settings_options_test.moc"
