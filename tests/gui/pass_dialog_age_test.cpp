// The password dialog with keys: an encryption to recipients from the
// address book, checked with the real age tools, and a decryption with the
// stored key, driven as a person drives the dialog.

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "common/age_peer.h"
#include "desktop/keys/keys_dialog.h"
#include "jobs/key_store.h"
#include "jobs/selection.h"
#include "main_modal_driver.h"
#include "main_test_support.h"

using namespace quillock;
using namespace test_support;

namespace {

QPushButton* Button(const char* name) { return PartOf<QPushButton>(&PassDialog(), name); }
QRadioButton* Choice(const char* name) { return PartOf<QRadioButton>(&PassDialog(), name); }
QListWidget* Recipients() { return PartOf<QListWidget>(&PassDialog(), "lvRecipients"); }

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The key store the program uses: the one in its private settings folder.
KeyStore ProgramKeys() { return KeyStore(Program()->keysDialog().keyStore().folder()); }

// Opens the dialog on the folder, walked as the main window walks it. The
// files the job starts from are kept, so that X.age is written beside X
// (with Delete the age file would take X's own name, as every container does).
void Open(const QString& folder, JobMode mode) {
  WalkOptions walk;
  walk.walkFolders = true;
  JobChoices choices;
  choices.sourceAction = SourceFileAction::Leave;
  PassDialog().setJob(ExpandSelection({std::filesystem::path(Local(folder))}, walk), mode, choices);
  PassDialog().exec();
}

// Runs the job with what `choose` set in the dialog, then closes it.
void RunJob(const QString& folder, JobMode mode, std::function<void()> choose) {
  WhenModal([&](QWidget*) {
    choose();
    QTest::mouseClick(Button("btnEncrypt"), Qt::LeftButton);
    QTest::mouseClick(Button("btnOk"), Qt::LeftButton);
  });
  Open(folder, mode);
}

void CheckRow(int row, bool checked) { Recipients()->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked); }

}  // namespace

class PassDialogAgeTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString bobIdentity_;  // made by the real age-keygen

 private slots:
  void initTestCase() {
    UsePrivateSettings();
    StartProgram();
    QVERIFY(dir_.isValid());
    if (!testing::PeerInstalled()) QSKIP("Not in this build: the age tools (scripts/install-deps.sh installs them)");
    bobIdentity_ = dir_.filePath("bob.txt");
    QCOMPARE(testing::Run({testing::kAgeKeygen, "-o", Local(bobIdentity_)}).exitCode, 0);
    const auto bob = testing::Run({testing::kAgeKeygen, "-y", Local(bobIdentity_)});
    QCOMPARE(bob.exitCode, 0);
    KeyStore keys = ProgramKeys();
    keys.createIdentity();
    keys.addRecipient("Bob", QString::fromStdString(bob.out).trimmed().toStdString());
  }
  void cleanupTestCase() {
    QCOMPARE(UnansweredModals(), 0);
    EndProgram();
  }
  void cleanup() { QCOMPARE(DropWaitingAnswers(), 0); }

  // Recipients replace the password fields, and the job may start only once
  // someone is chosen; "me" comes checked.
  void theStartButtonNeedsARecipient() {
    QString firstName;
    bool meChecked = false, passwordShown = true, noOneEnabled = true, bobEnabled = false, passwordEnabled = false;
    WhenModal([&](QWidget*) {
      QTest::mouseClick(Choice("rbRecipients"), Qt::LeftButton);
      passwordShown = PartOf<QLineEdit>(&PassDialog(), "edPass1")->isVisible();
      firstName = Recipients()->item(0)->text();
      meChecked = Recipients()->item(0)->checkState() == Qt::Checked;
      CheckRow(0, false);
      noOneEnabled = Button("btnEncrypt")->isEnabled();
      CheckRow(1, true);
      bobEnabled = Button("btnEncrypt")->isEnabled();
      CheckRow(1, false);
      QTest::mouseClick(Choice("rbPassword"), Qt::LeftButton);
      passwordEnabled = Button("btnEncrypt")->isEnabled();
      QTest::mouseClick(Button("btnCancel"), Qt::LeftButton);
    });
    Open(dir_.path(), JobMode::Encrypt);
    QCOMPARE(firstName, QString("me"));
    QVERIFY(meChecked);
    QVERIFY(!passwordShown);
    QVERIFY(!noOneEnabled);
    QVERIFY(bobEnabled);
    QVERIFY(passwordEnabled);
  }

  // The choice, the picker and the start button in that order, all by keys.
  void theKeyboardReachesTheRecipients() {
    QStringList focused;
    WhenModal([&](QWidget*) {
      Choice("rbPassword")->setFocus();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
      focused << QApplication::focusWidget()->objectName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      focused << QApplication::focusWidget()->objectName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      focused << QApplication::focusWidget()->objectName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    Open(dir_.path(), JobMode::Encrypt);
    QCOMPARE(focused, QStringList({"rbRecipients", "lvRecipients", "btnEncrypt"}));
    // The choice stays for the next showing: back to the password.
    WhenModal([&](QWidget*) {
      QTest::mouseClick(Choice("rbPassword"), Qt::LeftButton);
      QTest::mouseClick(Button("btnCancel"), Qt::LeftButton);
    });
    Open(dir_.path(), JobMode::Encrypt);
  }

  // A folder for "me" and Bob opens with the real age and either identity,
  // and back in the window with the stored key alone.
  void aFolderForTwoRecipientsOpensWithEitherKey() {
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath("inner"));
    const QMap<QString, QByteArray> files{{"letter.txt", Pattern(70000, 3)}, {"inner/empty", {}},
                                          {"inner/photo.jpg", Pattern(5, 4)}};
    for (auto file = files.begin(); file != files.end(); ++file) WriteFile(folder.filePath(file.key()), file.value());

    RunJob(folder.path(), JobMode::Encrypt, [] {
      QTest::mouseClick(Choice("rbRecipients"), Qt::LeftButton);
      CheckRow(1, true);
    });

    const QString mine = dir_.filePath("me.txt");
    ProgramKeys().exportIdentityFile(Local(mine));
    for (auto file = files.begin(); file != files.end(); ++file) {
      const QString sealed = folder.filePath(file.key() + ".age");
      QVERIFY2(QFile::exists(sealed), qPrintable(sealed));
      for (const QString& identity : {mine, bobIdentity_}) {
        const auto opened = testing::RunAge({"-d", "-i", Local(identity), Local(sealed)});
        QCOMPARE(opened.exitCode, 0);
        QCOMPARE(QByteArray::fromStdString(opened.out), file.value());
      }
      QVERIFY(QFile::remove(folder.filePath(file.key())));
    }

    RunJob(folder.path(), JobMode::Decrypt, [] {});
    for (auto file = files.begin(); file != files.end(); ++file)
      QCOMPARE(ReadFile(folder.filePath(file.key())), file.value());
  }

  // A protected key is opened with its passphrase, asked again after a
  // wrong one; nothing is asked for files that are no age files.
  void aProtectedKeyAsksForItsPassphrase() {
    QTemporaryDir folder;
    const QByteArray text = Pattern(1000, 5);
    WriteFile(folder.filePath("note.txt"), text);
    RunJob(folder.path(), JobMode::Encrypt, [] { QTest::mouseClick(Choice("rbRecipients"), Qt::LeftButton); });
    QVERIFY(QFile::exists(folder.filePath("note.txt.age")));
    QVERIFY(QFile::remove(folder.filePath("note.txt")));
    ProgramKeys().protect("open sesame");

    QStringList questions;
    const auto isPrompt = [](QWidget* modal) { return modal->objectName() == "frmPassphrase"; };
    const auto answer = [&questions](const char* passphrase) {
      return [&questions, passphrase](QWidget* prompt) {
        questions << PartOf<QLabel>(prompt, "labPassphraseQuestion")->text();
        QTest::keyClicks(PartOf<QLineEdit>(prompt, "edPassphrase"), passphrase);
        QTest::mouseClick(PartOf<QPushButton>(prompt, "btnPassphraseOk"), Qt::LeftButton);
      };
    };
    RunJob(folder.path(), JobMode::Decrypt, [&] {
      WhenModalMatching(isPrompt, [&](QWidget* prompt) {
        WhenModalMatching(isPrompt, answer("open sesame"));
        answer("wrong")(prompt);
      });
    });
    ProgramKeys().removeProtection("open sesame");
    QCOMPARE(questions.size(), 2);
    QCOMPARE(questions.front(), QString("Enter the passphrase of your key."));
    QCOMPARE(ReadFile(folder.filePath("note.txt")), text);
  }
};

QTEST_MAIN(PassDialogAgeTest)
#include "pass_dialog_age_test.moc"
