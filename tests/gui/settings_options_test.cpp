// Each option of the settings dialog, set through the dialog and read back
// after a restart, changes what it names: the encryption job's dates and
// hidden marks, and the program-password check at start-up.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "jobs/algorithms.h"
#include "jobs/container.h"
#include "jobs/jobs.h"
#include "platform/filesystem.h"
#include "settings/frm_password_dlg.h"
#include "settings/frm_settings.h"
#include "windows_test_support.h"

using quillock::frmPasswordDlg;
using quillock::frmSettings;
using quillock::TfrmPasswordDlg;
using quillock::TfrmSettings;
using windows_test::ModalAnswerer;
using windows_test::TempConfigHome;

namespace {

constexpr std::int64_t kOldTimeMs = 1000000000000;  // September 2001

// Sets options through the dialog and its OK button, then starts afresh:
// the new dialog holds what the store kept.
void ChooseAndRestart(const std::function<void(TfrmSettings&)>& choose) {
  delete frmSettings;
  frmSettings = new TfrmSettings;
  frmSettings->show();
  choose(*frmSettings);
  frmSettings->btnOK->click();
  QVERIFY(!frmSettings->isVisible());
  delete frmSettings;
  frmSettings = new TfrmSettings;
}

// The request as the password dialog builds it for an encryption, its two
// options taken from the settings' check boxes.
quillock::JobRequest EncryptionRequest(const QString& file) {
  quillock::JobRequest request;
  request.FileList = {windows_test::PathOf(file)};
  request.PasswordText = "option test";
  request.AlgorithmIndex = 0;
  request.SourceAction = quillock::SourceFileAction::Delete;
  request.KeepDate = frmSettings->KeepDate->isChecked();
  request.MarkHidden = frmSettings->MarkHidden->isChecked();
  return request;
}

}  // namespace

class SettingsOptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    delete frmPasswordDlg;
    delete frmSettings;
  }

  void keepDateAndMarkHiddenChangeTheEncryption_data() {
    QTest::addColumn<bool>("keepDate");
    QTest::addColumn<bool>("markHidden");
    QTest::newRow("neither") << false << false;
    QTest::newRow("keep date") << true << false;
    QTest::newRow("mark hidden") << false << true;
    QTest::newRow("both") << true << true;
  }
  void keepDateAndMarkHiddenChangeTheEncryption() {
    QFETCH(bool, keepDate);
    QFETCH(bool, markHidden);
    TempConfigHome home;
    ChooseAndRestart([&](TfrmSettings& s) {
      s.KeepDate->setChecked(keepDate);
      s.MarkHidden->setChecked(markHidden);
    });
    QCOMPARE(frmSettings->KeepDate->isChecked(), keepDate);
    QCOMPARE(frmSettings->MarkHidden->isChecked(), markHidden);

    QTemporaryDir dir;
    const QString file = dir.filePath("letter.txt");
    QVERIFY(windows_test::WriteFile(file, windows_test::Pattern(5000, 3)));
    const auto path = windows_test::PathOf(file);
    QVERIFY(quillock::platform::SetLastWriteTime(path, kOldTimeMs));

    quillock::JobProgress progress;
    quillock::CipherBank ciphers;
    quillock::JobReport report;
    quillock::EncryptFiles(EncryptionRequest(file), progress, ciphers, report);

    QVERIFY(report.Empty());
    QVERIFY(quillock::IsEncryptedFile(path));
    const std::int64_t written = quillock::platform::ReadFileTimes(path).lastWriteMs;
    QCOMPARE(written == kOldTimeMs, keepDate);
    QCOMPARE(quillock::platform::GetAttributes(path)->hidden, markHidden);
  }

  // With the option on, the start-up check asks for the password (and a
  // refusal ends the program); with it off, the program starts at once.
  void askForPasswordGuardsTheStart_data() {
    QTest::addColumn<bool>("ask");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
  }
  void askForPasswordGuardsTheStart() {
    QFETCH(bool, ask);
    TempConfigHome home;
    ChooseAndRestart([&](TfrmSettings& s) {
      s.AskForPassword->setChecked(ask);
      s.edPass->setText(QStringLiteral("start"));
      s.edPass2->setText(QStringLiteral("start"));
    });
    QCOMPARE(frmSettings->AskForPassword->isChecked(), ask);
    frmPasswordDlg = new TfrmPasswordDlg;
    ModalAnswerer answerer;
    answerer.Next([](QWidget* modal) {
      QCOMPARE(modal, frmPasswordDlg);
      frmPasswordDlg->CancelBtn->click();
    });
    QCOMPARE(quillock::ProgramPasswordCheck(), !ask);
    QCOMPARE(answerer.Answered(), ask ? 1 : 0);
  }
};

QTEST_MAIN(SettingsOptionsTest)
#include "settings_options_test.moc"
