// Each option of the settings dialog, chosen through the dialog and read
// back after a restart of the program's windows, changes what it names:
// the encryption's dates and hidden marks, whole folders in the Encrypt
// command, the password edits of the password dialog, and the password check
// at start-up.

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "desktop/settings/program_password_dialog.h"
#include "jobs/container.h"
#include "main_test_support.h"
#include "platform/filesystem.h"
#include "system_skips.h"
#include "windows_test_support.h"

using namespace quillock;
using test_support::Main;
using test_support::PartOf;
using test_support::DialogFiles;
using test_support::PassDialog;
using test_support::Settings;
using windows_test::ModalAnswerer;
using windows_test::TempConfigHome;

namespace {

constexpr std::int64_t kOldTimeMs = 1000000000000;  // September 2001

enum Option { kKeepDate, kMarkHidden, kEncDirs, kShowPasswords, kClearPasswords, kAskForPassword };

constexpr const char* kOptionNames[] = {"KeepDate",      "MarkHidden",     "EncDirs",
                                        "ShowPasswords", "ClearPasswords", "AskForPassword"};

QCheckBox* Box(Option option) { return test_support::Option(kOptionNames[option]); }

// Ends the program's windows while the private config folder still exists:
// they keep their choices when they go.
struct WindowsScope {
  ~WindowsScope() { test_support::EndProgram(); }
};

// Sets one option through the dialog and its OK button, then ends and
// starts the program's windows again, as a new run would.
void ChooseAndRestart(Option option, bool on) {
  test_support::CreateProgram();
  Settings().show();
  Box(option)->setChecked(on);
  PartOf<QLineEdit>(&Settings(), "edPass")->setText(QStringLiteral("start"));
  PartOf<QLineEdit>(&Settings(), "edPass2")->setText(QStringLiteral("start"));
  PartOf<QPushButton>(&Settings(), "btnOK")->click();
  QVERIFY(!Settings().isVisible());
  test_support::EndProgram();
  test_support::CreateProgram();
}

// Starts the Encrypt command on the files selected in the pane, as a
// person would, and hands the window it opens to answer.
void EncryptSelection(std::function<void(QWidget*)> answer) {
  ModalAnswerer answerer;
  answerer.Next(std::move(answer));
  PartOf<QAction>(&Main(), "pEncryptItems0")->trigger();
  QCOMPARE(answerer.Answered(), 1);
}

// Encrypts one file through the Encrypt command with Delete as the source
// action, the container taking the file's name.
void EncryptThroughTheDialog(const QString& file) {
  Main().show();
  QVERIFY(QTest::qWaitForWindowExposed(&Main()));
  test_support::ShowFolder(QFileInfo(file).absolutePath());
  test_support::SelectInPane({file});
  test_support::SourceActions()->setItemIndex(1);
  EncryptSelection([](QWidget* dialog) {
    PartOf<QLineEdit>(dialog, "edPass1")->setText(QStringLiteral("option"));
    PartOf<QLineEdit>(dialog, "edPass2")->setText(QStringLiteral("option"));
    QTest::mouseClick(PartOf<QPushButton>(dialog, "btnEncrypt"), Qt::LeftButton);
    QVERIFY(PartOf<QPushButton>(dialog, "btnOk")->isVisible());
    QTest::mouseClick(PartOf<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
  });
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
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
        test_support::ShowFolder(dir.path());
        test_support::SelectInPane({dir.filePath("folder")});
        // With whole folders the dialog gets the folder's files; without,
        // there is nothing to encrypt.
        QStringList files;
        QString message;
        EncryptSelection([&](QWidget* modal) {
          if (modal == &PassDialog()) {
            files = DialogFiles();
            PartOf<QPushButton>(modal, "btnCancel")->click();
          } else {
            message = PartOf<QLabel>(modal, "labMsg")->text();
            PartOf<QPushButton>(modal, "OKBtn")->click();
          }
        });
        const QStringList expected = on ? QStringList{dir.filePath("folder/inner/deep.txt")} : QStringList{};
        QCOMPARE(files, expected);
        QVERIFY2(on ? message.isEmpty() : message.startsWith("No files selected to encrypt.\n"), qPrintable(message));
        break;
      }

      case kShowPasswords: {
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));
        test_support::ShowFolder(dir.path());
        test_support::SelectInPane({file});
        QLineEdit::EchoMode echo{};
        EncryptSelection([&](QWidget* dialog) {
          echo = PartOf<QLineEdit>(dialog, "edPass1")->echoMode();
          PartOf<QPushButton>(dialog, "btnCancel")->click();
        });
        QCOMPARE(echo, on ? QLineEdit::Normal : QLineEdit::Password);
        break;
      }

      case kClearPasswords:
        EncryptThroughTheDialog(file);
        QCOMPARE(PartOf<QLineEdit>(&PassDialog(), "edPass1")->text().isEmpty(), on);
        break;

      case kAskForPassword: {
        ProgramPasswordDialog& check = test_support::Program()->programPasswordDialog();
        ModalAnswerer answerer;
        answerer.Next([&](QWidget* modal) {
          QCOMPARE(modal, &check);
          PartOf<QPushButton>(modal, "CancelBtn")->click();
        });
        QCOMPARE(check.startUpCheck(), !on);
        QCOMPARE(answerer.Answered(), on ? 1 : 0);
        break;
      }
    }
  }
};

QTEST_MAIN(SettingsOptionsTest)
#include "settings_options_test.moc"
