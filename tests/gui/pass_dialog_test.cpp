// The password and progress dialog driven as a person drives it: passwords
// typed, buttons clicked, the files checked on disk afterwards.

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <thread>

#include "common/process.h"
#include "desktop/common/icons.h"
#include "desktop/common/message_dialog.h"
#include "desktop/jobs/job_relay.h"
#include "desktop/jobs/overwrite_prompt.h"
#include "jobs/container.h"
#include "jobs/password_strength.h"
#include "main_modal_driver.h"
#include "main_test_support.h"
#include "system_skips.h"
#include "windows_test_support.h"

using namespace quillock;
using namespace test_support;

namespace {

// The dialog's parts, by their object names.
QLineEdit* Edit(const char* name) { return PartOf<QLineEdit>(&PassDialog(), name); }
QPushButton* Button(const char* name) { return PartOf<QPushButton>(&PassDialog(), name); }
QLabel* Label(const char* name) { return PartOf<QLabel>(&PassDialog(), name); }
QProgressBar* Bar(const char* name) { return PartOf<QProgressBar>(&PassDialog(), name); }
QWidget* ProgramMessageBox() { return &Program()->messageBox(); }

// What the main window hands the dialog with each run: its algorithm and
// source action, and the settings' options.
JobChoices choices;

void ChooseAlgorithm(int index) {
  choices.algorithmIndex = index;
  const std::string_view caption = AlgorithmTable()[std::size_t(index)].caption;
  choices.algorithmCaption = QString::fromUtf8(caption.data(), qsizetype(caption.size()));
}

// Opens the dialog for the files as the Encrypt and Decrypt commands do.
int Open(const QStringList& files, bool decrypt) {
  std::vector<std::filesystem::path> paths;
  for (const QString& file : files) paths.push_back(windows_test::PathOf(file));
  PassDialog().setJob(quillock::Selection(paths), decrypt ? JobMode::Decrypt : JobMode::Encrypt, choices);
  return PassDialog().exec();
}

struct RunResult {
  QString title, gbTitle, labAlg, processedAtShow;
  bool confirmShown = false;
  QString processed, current, detail;
  int totalValue = -1, totalMax = -1, currentValue = -1, currentMax = -1;
  bool okShown = false, encryptShown = true, cancelShown = true;
  QStringList messages;  // texts of message boxes met during the run
};

// Opens the dialog for the files, types the password(s), presses the start
// button, answers every message box with OK, then presses OK.
RunResult RunDialog(const QStringList& files, bool decrypt, const QString& password,
                    const QString& confirmation, int expectedMessages = 0) {
  RunResult result;
  WhenModal([&](QWidget*) {
    result.title = PassDialog().windowTitle();
    result.gbTitle = PartOf<QGroupBox>(&PassDialog(), "gb")->title();
    result.labAlg = Label("labAlg")->text();
    result.processedAtShow = Label("labProcessed")->text();
    result.confirmShown = Edit("edPass2")->isVisible();
    Edit("edPass1")->clear();
    QTest::keyClicks(Edit("edPass1"), password);
    if (!decrypt) {
      Edit("edPass2")->clear();
      QTest::keyClicks(Edit("edPass2"), confirmation);
    }
    for (int i = 0; i < expectedMessages; ++i) {
      // Only the program's own message box: a question the job asks
      // meanwhile (a taken name) is another window with other buttons.
      WhenModalMatching([](QWidget* box) { return box == ProgramMessageBox(); },
                        [&](QWidget* box) {
                          result.messages.append(PartOf<QLabel>(box, "labMsg")->text());
                          PartOf<QPushButton>(box, "OKBtn")->click();
                        },
                        &PassDialog());
    }
    QTest::mouseClick(Button("btnEncrypt"), Qt::LeftButton);
    result.processed = Label("labProcessed")->text();
    result.current = Label("labCurrent")->text();
    result.detail = Label("labProgressDetail")->text();
    result.totalValue = Bar("pgTotal")->value();
    result.totalMax = Bar("pgTotal")->maximum();
    result.currentValue = Bar("pgCurrent")->value();
    result.currentMax = Bar("pgCurrent")->maximum();
    result.okShown = Button("btnOk")->isVisible();
    result.encryptShown = Button("btnEncrypt")->isVisible();
    result.cancelShown = Button("btnCancel")->isVisible();
    if (Button("btnOk")->isVisible())
      QTest::mouseClick(Button("btnOk"), Qt::LeftButton);
    else
      QTest::mouseClick(Button("btnCancel"), Qt::LeftButton);
  });
  Open(files, decrypt);
  return result;
}

// The texts of both password edits as an encryption opens, before anything
// is typed; the dialog is then cancelled.
QStringList PasswordsShownForEncryption(const QStringList& files) {
  QStringList shown;
  WhenModal([&](QWidget*) {
    shown << Edit("edPass1")->text() << Edit("edPass2")->text();
    Button("btnCancel")->click();
  });
  Open(files, false);
  return shown;
}

// Looks at the dialog every few milliseconds while a job runs in it.
class JobProbe {
 public:
  explicit JobProbe(std::function<void()> look) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [look] {
      if (PassDialog().isJobRunning()) look();
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

QStringList EntriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class PassDialogTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  QString Path(const QString& name) const { return dir_.filePath(name); }

 private slots:
  void initTestCase() {
    UsePrivateSettings();
    StartProgram();
    QVERIFY(dir_.isValid());
  }
  void cleanupTestCase() {
    QCOMPARE(UnansweredModals(), 0);
    EndProgram();
  }
  void cleanup() { QCOMPARE(DropWaitingAnswers(), 0); }
  void init() {
    choices = {};
    ChooseAlgorithm(0);
  }

  void encryptsAndDecryptsInPlace_data() {
    QTest::addColumn<int>("algorithm");
    QTest::newRow("Blowfish") << 0;
    QTest::newRow("RC4") << 7;
    QTest::newRow("Rijndael") << 9;
  }

  void encryptsAndDecryptsInPlace() {
    QFETCH(int, algorithm);
    const QByteArray first = Pattern(20000, algorithm), second = Pattern(5, algorithm + 1);
    WriteFile(Path("first.doc"), first);
    WriteFile(Path("second.doc"), second);
    ChooseAlgorithm(algorithm);

    RunResult run = RunDialog({Path("first.doc"), Path("second.doc")}, false, "s3cret", "s3cret");
    QCOMPARE(run.title, QString("    Encrypt Files"));
    QCOMPARE(run.gbTitle, QString(" Encryption "));
    QCOMPARE(run.labAlg, choices.algorithmCaption);
    QCOMPARE(run.processedAtShow, QString("Processed 0 of 2 files"));
    QVERIFY(run.confirmShown);
    QCOMPARE(run.processed, QString("Processed 2 of 2 files"));
    QCOMPARE(run.current, QString("Last File: second.doc"));
    QCOMPARE(run.totalValue, run.totalMax);
    QCOMPARE(run.currentValue, run.currentMax);
    QVERIFY(run.okShown);
    QVERIFY(!run.encryptShown);
    QVERIFY(!run.cancelShown);

    // With Delete each source is replaced by its container under its own name.
    const QByteArray container = ReadFile(Path("first.doc"));
    QCOMPARE(container.size(), first.size() + 21);
    QCOMPARE(container.left(5),
             QByteArray("##$") + QByteArray::number(algorithm).rightJustified(2, '0'));
    QVERIFY(container.mid(21) != first);
    QCOMPARE(ReadFile(Path("second.doc")).size(), second.size() + 21);
    QVERIFY(!QFile::exists(Path("first.doc.enc")));

    run = RunDialog({Path("first.doc"), Path("second.doc")}, true, "s3cret", {});
    QCOMPARE(run.title, QString("    Decrypt Files"));
    QCOMPARE(run.gbTitle, QString(" Decryption "));
    QCOMPARE(run.labAlg, QString("Auto"));
    QVERIFY(!run.confirmShown);
    QCOMPARE(ReadFile(Path("first.doc")), first);
    QCOMPARE(ReadFile(Path("second.doc")), second);
  }

  void leaveKeepsTheSourceBesideTheContainer() {
    const QByteArray plain = Pattern(9000);
    WriteFile(Path("report.txt"), plain);
    choices.sourceAction = SourceFileAction::Leave;
    RunDialog({Path("report.txt")}, false, "pw", "pw");
    QCOMPARE(ReadFile(Path("report.txt")), plain);
    QCOMPARE(ReadFile(Path("report.txt.enc")).size(), plain.size() + 21);
    RunDialog({Path("report.txt.enc")}, true, "pw", {});
    QCOMPARE(ReadFile(Path("report.txt.dec")), plain);
  }

  void validationMessagesTouchNoFile_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank") << ""
                           << ""
                           << "The Password can't be blank!";
    QTest::newRow("blank with confirmation") << ""
                                             << "x"
                                             << "The Password can't be blank!";
    QTest::newRow("mismatch") << "abc"
                              << "ABC"
                              << "The password and confirmation password do not match.";
  }

  void validationMessagesTouchNoFile() {
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    const QByteArray plain = Pattern(100);
    WriteFile(Path("untouched.txt"), plain);

    QString seen;
    bool stillReady = false, passFocused = false;
    WhenModal([&](QWidget*) {
      Edit("edPass1")->clear();
      Edit("edPass2")->clear();
      QTest::keyClicks(Edit("edPass1"), password);
      QTest::keyClicks(Edit("edPass2"), confirmation);
      ClickInNextModal("OKBtn", &seen, &PassDialog());
      QTest::mouseClick(Button("btnEncrypt"), Qt::LeftButton);
      stillReady = Button("btnEncrypt")->isVisible() && Button("btnCancel")->isVisible();
      passFocused = PassDialog().focusWidget() == Edit("edPass1");
      QTest::mouseClick(Button("btnCancel"), Qt::LeftButton);
    });
    Open({Path("untouched.txt")}, false);
    QCOMPARE(seen, message);
    QVERIFY(stillReady);
    QVERIFY(passFocused);
    QCOMPARE(ReadFile(Path("untouched.txt")), plain);
    QVERIFY(!QFile::exists(Path("untouched.txt.enc")));
  }

  void decryptAcceptsAnEmptyPassword() {
    WriteFile(Path("empty-pw.txt"), "plain text");
    RunResult run = RunDialog({Path("empty-pw.txt")}, false, "", "", 1);
    QCOMPARE(run.messages, QStringList{"The Password can't be blank!"});
    // Decryption starts at once, whatever the password; a plain file is skipped.
    WriteFile(Path("not-a-container.txt"), "hello");
    run = RunDialog({Path("not-a-container.txt")}, true, "", {}, 1);
    QVERIFY(run.okShown);
    QCOMPARE(run.messages, QStringList{"Check message log for errors."});
    QCOMPARE(LogLines().last(), QString("  1 file(s) skiped because file(s) already decrypted."));
  }

  // An empty password starts a decryption; the dialog says beforehand what
  // it will do, and says nothing once a password is typed or when encrypting.
  void anEmptyDecryptionPasswordIsExplained() {
    for (bool decrypt : {false, true}) {
      bool emptyShown = false, typedShown = true;
      QString text;
      WhenModal([&](QWidget*) {
        Edit("edPass1")->clear();
        emptyShown = Label("labPasswordHint")->isVisible();
        text = Label("labPasswordHint")->text();
        QTest::keyClicks(Edit("edPass1"), "a");
        typedShown = Label("labPasswordHint")->isVisible();
        Button("btnCancel")->click();
      });
      Open({Path("x")}, decrypt);
      QCOMPARE(emptyShown, decrypt);
      if (decrypt) QCOMPARE(text, QString("No password entered: files encrypted with a password will be skipped."));
      QVERIFY(!typedShown);
    }
  }

  // The dialog says before the job what it will do: a legacy algorithm's
  // warning as a visible line, wrapped within the dialog, and what becomes
  // of the files the job starts from.
  void theDialogSaysWhatTheJobWillDo_data() {
    QTest::addColumn<bool>("decrypt");
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<QString>("note");
    QTest::newRow("Blowfish, delete") << false << 0 << int(SourceFileAction::Delete) << true
                                      << "The original files will be deleted after encryption.";
    QTest::newRow("3DES, shred") << false << 12 << int(SourceFileAction::Shred) << true
                                 << "The original files will be shredded after encryption.";
    QTest::newRow("recommended, leave") << false << kAuthenticatedIndex << int(SourceFileAction::Leave) << false
                                        << "The original files will be kept.";
    QTest::newRow("decrypt, delete") << true << 0 << int(SourceFileAction::Delete) << false
                                     << "The encrypted files will be deleted after decryption.";
  }

  void theDialogSaysWhatTheJobWillDo() {
    QFETCH(bool, decrypt);
    QFETCH(int, algorithm);
    QFETCH(int, action);
    QFETCH(bool, warned);
    QFETCH(QString, note);
    ChooseAlgorithm(algorithm);
    choices.sourceAction = SourceFileAction(action);
    bool warningShown = !warned, warningFits = false;
    QString warning, shownNote;
    WhenModal([&](QWidget*) {
      QLabel* line = Label("labLegacyWarning");
      warningShown = line->isVisible();
      warning = line->text();
      warningFits = line->wordWrap() && line->geometry().right() < line->parentWidget()->width();
      shownNote = Label("labSourceAction")->isVisible() ? Label("labSourceAction")->text() : QString();
      Button("btnCancel")->click();
    });
    Open({Path("x")}, decrypt);
    QCOMPARE(warningShown, warned);
    if (warned) {
      QVERIFY2(warning.contains("MD5") && warningFits, qPrintable(warning));
    }
    QCOMPARE(shownNote, note);
  }

  // Under the encryption password a meter says how hard it is to guess: a
  // weak one is named as such, and still encrypts; decryption has no meter.
  void aMeterSaysHowStrongThePasswordIs() {
    if (!PasswordMeterInThisBuild()) QSKIP("this build has no password meter");
    struct Seen {
      bool shown = false;
      int level = -1;
      QString phrase;
    };
    auto look = [] {
      return Seen{PartOf<QWidget>(&PassDialog(), "strengthMeter")->isVisible(), Bar("pgStrength")->value(),
                  Label("labStrength")->text()};
    };
    Seen weak, strong, decrypting;
    WhenModal([&](QWidget*) {
      Edit("edPass1")->clear();
      QTest::keyClicks(Edit("edPass1"), "password1");
      weak = look();
      Edit("edPass1")->clear();
      QTest::keyClicks(Edit("edPass1"), "quiet-Lantern-ferry-47-obsidian");
      strong = look();
      Button("btnCancel")->click();
    });
    Open({Path("x")}, false);
    WhenModal([&](QWidget*) {
      decrypting = look();
      Button("btnCancel")->click();
    });
    Open({Path("x")}, true);

    QVERIFY(weak.shown);
    QVERIFY2(weak.level <= 2 && weak.phrase.contains("weak") && weak.phrase.contains("easy to guess"),
             qPrintable(weak.phrase));
    QVERIFY2(strong.level >= 4 && strong.phrase.contains("strong") && !strong.phrase.contains("easy to guess"),
             qPrintable(strong.phrase));
    QVERIFY(!decrypting.shown);

    // A warning, not a refusal.
    WriteFile(Path("weak.txt"), "weakly kept");
    RunDialog({Path("weak.txt")}, false, "password1", "password1");
    QVERIFY(ReadFile(Path("weak.txt")).startsWith("##$00"));
  }

  void passwordsAreMaskedUnlessShown() {
    for (bool shown : {false, true}) {
      choices.options.showPasswords = shown;
      QLineEdit::EchoMode first{}, second{};
      WhenModal([&](QWidget*) {
        first = Edit("edPass1")->echoMode();
        second = Edit("edPass2")->echoMode();
        Button("btnCancel")->click();
      });
      Open({Path("x")}, false);
      const QLineEdit::EchoMode expected = shown ? QLineEdit::Normal : QLineEdit::Password;
      QCOMPARE(first, expected);
      QCOMPARE(second, expected);
    }
  }

  void rememberedPasswordsComeBackForTheNextEncryption() {
    WriteFile(Path("r1.txt"), "one");
    RunDialog({Path("r1.txt")}, false, "kept", "kept");
    // A decryption in between types something else into the first edit.
    RunDialog({Path("r1.txt")}, true, "kept-not", {}, 1);
    const QStringList shown = PasswordsShownForEncryption({Path("r1.txt")});
    QCOMPARE(shown, (QStringList{"kept", "kept"}));
  }

  void clearedPasswordsAreNotRemembered() {
    choices.options.clearPasswords = true;
    WriteFile(Path("c1.txt"), "one");
    RunDialog({Path("c1.txt")}, false, "gone", "gone");
    QVERIFY(Edit("edPass1")->text().isEmpty());
    QVERIFY(Edit("edPass2")->text().isEmpty());
    // Nothing was remembered to fill them with in the next encryption.
    choices.options.clearPasswords = false;
    QCOMPARE(PasswordsShownForEncryption({Path("c1.txt")}), (QStringList{"", ""}));
  }

  void fivePathsAreCountedWhenTheDialogOpens() {
    QString processed;
    bool cancelClosed = false;
    WhenModal([&](QWidget*) {
      processed = Label("labProcessed")->text();
      QTest::keyClick(&PassDialog(), Qt::Key_Escape);
      cancelClosed = !PassDialog().isVisible();
    });
    Open({"/a", "/b", "/c", "/d", "/e"}, true);
    QCOMPARE(processed, QString("Processed 0 of 5 files"));
    QVERIFY(cancelClosed);
  }

  // Skipped files leave one log line per kind, with its picture, and a notice.
  void skippedFilesAreLogged() {
    WriteFile(Path("held.txt"), "held by another process");
    WriteFile(Path("done.txt"), "##$00 already a container, whatever follows");
    const int before = Log()->topLevelItemCount();
    {
      const quillock::testing::FileHolder holder(Path("held.txt").toStdU16String(), false);
      QVERIFY(holder.holding());
      for (int run = 0; run < 2; ++run) {
        const RunResult result =
            RunDialog({Path("held.txt"), Path("done.txt")}, false, "pw", "pw", 1);
        QCOMPARE(result.messages, QStringList{"Check message log for errors."});
      }
    }

    QTreeWidget* log = Log();
    QCOMPARE(log->topLevelItemCount(), before + 4);
    const QStringList expected = {"  1 file(s) skiped because file(s) in use.",
                                  "  1 file(s) skiped because file(s) already encrypted."};
    for (int i = 0; i < 4; ++i) {
      QTreeWidgetItem* line = log->topLevelItem(before + i);
      QCOMPARE(line->text(0), expected[i % 2]);
      const QIcon picture = i % 2 == 0 ? icons::logWarning() : icons::logInformation();
      QCOMPARE(line->icon(0).pixmap(16).toImage(), picture.pixmap(16).toImage());
    }
    QCOMPARE(ReadFile(Path("done.txt")), QByteArray("##$00 already a container, whatever follows"));
  }

  // A file that vanished before the job reached it is named in the log with
  // the system's reason; the job ends as usual and points to the log.
  void aVanishedFileIsNamedInTheLog() {
    RunResult result = RunDialog({Path("vanished.txt")}, false, "x", "x", 1);
    QVERIFY(result.okShown);
    QCOMPARE(result.messages, QStringList{"Check message log for errors."});
    QTreeWidget* log = Log();
    QTreeWidgetItem* last = log->topLevelItem(log->topLevelItemCount() - 1);
    QCOMPARE(last->text(0), "  " + Path("vanished.txt") + ": not encrypted, No such file or directory.");
    QVERIFY(!PassDialog().isVisible());
  }

  // A failure that stops the job is shown by the error report; the dialog
  // stands finished and the program goes on, also when the job failed
  // before it began.
  void aFailureReachesTheErrorReport() {
    choices.algorithmIndex = 99;  // no algorithm has it
    QString reported;
    RunResult result;
    WriteFile(Path("kept.txt"), "kept");
    WhenModal([&](QWidget*) {
      QTest::keyClicks(Edit("edPass1"), "x");
      Edit("edPass2")->setText(Edit("edPass1")->text());
      WhenModal(
          [&](QWidget* box) {
            reported = static_cast<QMessageBox*>(box)->text();
            box->close();
          },
          &PassDialog());
      QTest::mouseClick(Button("btnEncrypt"), Qt::LeftButton);
      result.okShown = Button("btnOk")->isVisible();
      Button("btnOk")->click();
    });
    Open({Path("kept.txt")}, false);
    QVERIFY(!reported.isEmpty());
    QVERIFY(result.okShown);
    QCOMPARE(ReadFile(Path("kept.txt")), QByteArray("kept"));
    QVERIFY(!PassDialog().isVisible());
  }

  // Cancel, Esc or the close box in the middle of a job of four files: the
  // job stops in the file it is working on. Whatever that file is, the ones
  // before it are done, it and the ones after it are exactly as they were,
  // no partial output is left, and one log line says how many were done.
  void stoppingInTheMiddle_data() {
    QTest::addColumn<bool>("decrypt");
    QTest::addColumn<QString>("way");
    QTest::newRow("encrypt, Cancel") << false << "Cancel";
    QTest::newRow("encrypt, Esc") << false << "Esc";
    QTest::newRow("decrypt, close box") << true << "close";
    QTest::newRow("decrypt, Cancel") << true << "Cancel";
  }

  void stoppingInTheMiddle() {
    QFETCH(bool, decrypt);
    QFETCH(QString, way);
    QTemporaryDir folder;
    QStringList files;
    QList<QByteArray> before;
    constexpr int kCount = 4;
    for (int i = 0; i < kCount; ++i) {
      files << folder.filePath(QString("part%1.bin").arg(i));
      WriteFile(files.last(), Pattern(6 << 20, i));
    }
    ChooseAlgorithm(12);  // the slowest cipher leaves time to press
    if (decrypt) RunDialog(files, false, "stop", "stop");
    for (const QString& file : files) before << ReadFile(file);

    const QString second = (decrypt ? "Decrypting: " : "Encrypting: ") + QFileInfo(files[1]).fileName();
    bool pressed = false, stillOpen = false, cancelShown = false;
    JobProbe probe([&] {
      cancelShown = cancelShown || Button("btnCancel")->isVisible();
      if (pressed || Label("labCurrent")->text() != second) return;
      pressed = true;
      if (way == "Cancel")
        QTest::mouseClick(Button("btnCancel"), Qt::LeftButton);
      else if (way == "Esc")
        QTest::keyClick(&PassDialog(), Qt::Key_Escape);
      else
        PassDialog().close();
      stillOpen = PassDialog().isVisible();
    });
    const int logBefore = LogLines().size();
    const RunResult run = RunDialog(files, decrypt, "stop", "stop");

    QVERIFY(pressed);
    QVERIFY(cancelShown);
    QVERIFY(stillOpen);
    QVERIFY(run.okShown);
    QVERIFY(PassDialog().lastReport().Cancelled);
    const int done = int(PassDialog().lastReport().FilesDone);
    QVERIFY2(done >= 1 && done < kCount, qPrintable(QString::number(done)));
    const QStringList newLines = LogLines().mid(logBefore);
    const QRegularExpression doneOfAll(QString("\\b%1\\b.*\\b%2\\b").arg(done).arg(kCount));
    QCOMPARE(newLines.filter(doneOfAll).size(), 1);
    for (int i = 0; i < kCount; ++i) {
      const QByteArray now = ReadFile(files[i]);
      if (i >= done)
        QVERIFY2(now == before[i], qPrintable(files[i]));
      else if (decrypt)
        QCOMPARE(now, Pattern(6 << 20, i));
      else
        QVERIFY(now.startsWith("##$12"));
    }
    QStringList names;
    for (const QString& file : files) names << QFileInfo(file).fileName();
    QCOMPARE(EntriesOf(folder.path()), names);
  }

  // Cancel in the middle of a one-file job: the bars stay where it stopped,
  // the text says that nothing was done, and no speed is claimed.
  void aCancelledJobShowsWhereItStopped() {
    const QString file = Path("cancelled.bin");
    WriteFile(file, Pattern(16 << 20, 7));
    choices.sourceAction = SourceFileAction::Leave;
    ChooseAlgorithm(12);
    bool pressed = false;
    JobProbe probe([&] {
      if (pressed || !Label("labCurrent")->text().startsWith("Encrypting: ") || Bar("pgCurrent")->value() <= 0)
        return;
      pressed = true;
      QTest::mouseClick(Button("btnCancel"), Qt::LeftButton);
    });
    const RunResult run = RunDialog({file}, false, "stop", "stop");
    QFile::remove(file);
    QVERIFY(pressed);
    QVERIFY(PassDialog().lastReport().Cancelled);
    QCOMPARE(run.processed, QString("Cancelled: 0 of 1 files done"));
    QVERIFY2(run.totalValue < run.totalMax, qPrintable(QString::number(run.totalValue)));
    QVERIFY2(run.currentValue < run.currentMax, qPrintable(QString::number(run.currentValue)));
    QVERIFY2(run.detail.contains("stopped after") && !run.detail.contains("MB/s") &&
                 !run.detail.contains("100% of all"),
             qPrintable(run.detail));
  }

  // A wrong password for every file: the job goes through them all and
  // decrypts none, and the end says so instead of "Processed 5 of 5".
  void aJobThatDidNothingSaysSo() {
    QStringList files;
    for (int i = 0; i < 5; ++i) {
      files << Path(QString("wrong%1.txt").arg(i));
      WriteFile(files.last(), Pattern(40000, i));
    }
    RunDialog(files, false, "right", "right");
    const RunResult run = RunDialog(files, true, "wrong", {}, 1);
    QCOMPARE(run.messages, QStringList{"Check message log for errors."});
    QCOMPARE(run.processed, QString("0 of 5 files decrypted"));
    QVERIFY2(!run.detail.contains("100%") && !run.detail.contains("MB/s"), qPrintable(run.detail));
    for (const QString& file : files) QVERIFY(ReadFile(file).startsWith("##$"));
  }

  // The settings' limit on key derivation reaches the decryption: a
  // container asking for more is named with the limit and left alone; under
  // the usual limit it opens.
  void theDerivationLimitReachesTheJob() {
    const QString file = Path("limited.txt");
    const QByteArray plain = Pattern(5000, 4);
    WriteFile(file, plain);
    ChooseAlgorithm(kAuthenticatedIndex);
    choices.options.keyStrength = KeyStrength::Interactive;  // 64 MiB, 2 passes
    RunDialog({file}, false, "limit", "limit");
    const QByteArray container = ReadFile(file);

    choices.options.kdfLimitMemoryMiB = 32;
    const int logBefore = LogLines().size();
    const RunResult refused = RunDialog({file}, true, "limit", {}, 1);
    QCOMPARE(refused.messages, QStringList{"Check message log for errors."});
    const QStringList lines = LogLines().mid(logBefore);
    QVERIFY2(lines.join('\n').contains("limited.txt: not decrypted, its key derivation asks for 64 MiB and 2 "
                                       "passes, more than the limit of 32 MiB and 8 passes"),
             qPrintable(lines.join('\n')));
    QCOMPARE(ReadFile(file), container);

    choices.options.kdfLimitMemoryMiB = ProgramOptions{}.kdfLimitMemoryMiB;
    RunDialog({file}, true, "limit", {});
    QCOMPARE(ReadFile(file), plain);
  }

  // Cancel while a file's key is derived ends the job there: nothing of
  // the file was read, it is untouched, and the file bar never moved.
  void cancelEndsAKeyDerivation() {
    const QString file = Path("deriving.txt");
    WriteFile(file, Pattern(300000, 6));
    ChooseAlgorithm(kAuthenticatedIndex);
    choices.options.keyStrength = KeyStrength::Moderate;
    RunDialog({file}, false, "derive", "derive");
    const QByteArray container = ReadFile(file);

    bool pressed = false;
    int fileBarAtEnd = -1;
    JobProbe probe([&] {
      if (pressed || !Label("labCurrent")->text().startsWith("Decrypting: ")) return;
      pressed = true;
      QTest::mouseClick(Button("btnCancel"), Qt::LeftButton);
    });
    const RunResult run = RunDialog({file}, true, "derive", {});
    fileBarAtEnd = run.currentValue;
    QVERIFY(pressed);
    QVERIFY(PassDialog().lastReport().Cancelled);
    QCOMPARE(PassDialog().lastReport().FilesDone, std::size_t(0));
    QCOMPARE(fileBarAtEnd, 0);
    QCOMPARE(ReadFile(file), container);
  }

  // A large file: the window's events run while it is encrypted and both
  // bars move, the "Total files" bar by bytes too.
  void theWindowStaysAliveDuringALargeFile() {
    const QString big = Path("big.bin");
    {
      QFile file(big);
      QVERIFY(file.open(QIODevice::WriteOnly));
      const QByteArray block = Pattern(1 << 20);
      for (int i = 0; i < 48; ++i) file.write(block);
    }
    choices.sourceAction = SourceFileAction::Leave;
    QList<QPair<int, int>> current, total;  // bar value and maximum
    bool shownThroughout = true;
    JobProbe probe([&] {
      current.append({Bar("pgCurrent")->value(), Bar("pgCurrent")->maximum()});
      total.append({Bar("pgTotal")->value(), Bar("pgTotal")->maximum()});
      shownThroughout = shownThroughout && PassDialog().isVisible();
    });
    RunDialog({big}, false, "large", "large");
    QVERIFY(shownThroughout);
    auto between = [](const QPair<int, int>& p) { return p.first > 0 && p.first < p.second; };
    QVERIFY2(std::any_of(current.begin(), current.end(), between), "the file bar did not move");
    QVERIFY2(std::any_of(total.begin(), total.end(), between), "the total bar did not move");
    QCOMPARE(QFileInfo(big + ".enc").size(), qint64(48 << 20) + 21);
  }

  // A job of a few seconds: the text under the bars gives the share of the
  // file and of all, the speed and a time left that shrinks, and ends at 100%.
  void progressTextCountsDownToTheEnd() {
    const QString big = Path("slow.bin");
    WriteFile(big, Pattern(64 << 20, 3));
    choices.sourceAction = SourceFileAction::Leave;
    ChooseAlgorithm(12);
    const QRegularExpression timeLeft("(?:(\\d+) min )?(\\d+) s left$");
    const QRegularExpression running("^\\d+% of file, \\d+% of all, \\d+\\.\\d MB/s, ");
    QList<int> secondsLeft;
    QStringList texts;
    JobProbe probe([&] {
      const QString text = Label("labProgressDetail")->text();
      if (texts.isEmpty() || texts.last() != text) texts << text;
      const QRegularExpressionMatch match = timeLeft.match(text);
      if (!match.hasMatch()) return;
      QVERIFY2(running.match(text).hasMatch(), qPrintable(text));
      const int seconds = match.captured(1).toInt() * 60 + match.captured(2).toInt();
      if (secondsLeft.isEmpty() || secondsLeft.last() != seconds) secondsLeft << seconds;
    });
    RunDialog({big}, false, "slow", "slow");
    QFile::remove(big);
    QFile::remove(big + ".enc");

    QVERIFY2(secondsLeft.size() >= 2, qPrintable(texts.join(" | ")));
    QVERIFY2(secondsLeft.last() < secondsLeft.first(), qPrintable(texts.join(" | ")));
    const QString last = Label("labProgressDetail")->text();
    QVERIFY2(last.startsWith("100% of file, 100% of all, "), qPrintable(last));
  }

  // Enter in the password field that has the focus starts the job, as the
  // start button would, validation included.
  void enterStartsTheJob_data() {
    QTest::addColumn<bool>("decrypt");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("encrypt") << false << "enter" << "";
    QTest::newRow("encrypt, blank") << false << "" << "The Password can't be blank!";
    QTest::newRow("decrypt") << true << "enter" << "";
  }

  void enterStartsTheJob() {
    QFETCH(bool, decrypt);
    QFETCH(QString, password);
    QFETCH(QString, message);
    const QByteArray plain = Pattern(30000, 5);
    WriteFile(Path("enter.txt"), plain);
    if (decrypt) RunDialog({Path("enter.txt")}, false, password, password);
    const QByteArray before = ReadFile(Path("enter.txt"));

    QString seen;
    bool okShown = false;
    WhenModal([&](QWidget*) {
      Edit("edPass1")->clear();
      Edit("edPass2")->clear();
      QTest::keyClicks(Edit("edPass1"), password);
      QLineEdit* last = Edit("edPass1");
      if (!decrypt) {
        QTest::keyClicks(Edit("edPass2"), password);
        last = Edit("edPass2");
      }
      if (!message.isEmpty()) ClickInNextModal("OKBtn", &seen, &PassDialog());
      last->setFocus();
      QTest::keyClick(last, Qt::Key_Return);
      okShown = Button("btnOk")->isVisible();
      // Once the job has ended Enter is OK; before it, Cancel closes.
      QTest::keyClick(okShown ? static_cast<QWidget*>(Button("btnOk")) : &PassDialog(),
                      okShown ? Qt::Key_Return : Qt::Key_Escape);
    });
    Open({Path("enter.txt")}, decrypt);
    QVERIFY(!PassDialog().isVisible());
    QCOMPARE(seen, message);
    QCOMPARE(okShown, message.isEmpty());
    const QByteArray after = ReadFile(Path("enter.txt"));
    if (!message.isEmpty())
      QCOMPARE(after, before);
    else if (decrypt)
      QCOMPARE(after, plain);
    else
      QVERIFY(after.startsWith("##$"));
  }

  // A taken output name is asked about on the dialog's thread while the job
  // waits; with the check box the answer stands for the rest of the job.
  void takenNamesAreAskedAbout_data() {
    QTest::addColumn<QStringList>("answers");  // button, "+" for the check box
    QTest::addColumn<QList<int>>("choices");   // what three questions return
    const int replace = int(OverwriteChoice::Replace), skip = int(OverwriteChoice::Skip);
    QTest::newRow("each asked") << QStringList{"btnReplace", "btnSkip", "btnReplace"}
                                << QList<int>{replace, skip, replace};
    QTest::newRow("Replace for all") << QStringList{"btnSkip", "btnReplace+"} << QList<int>{skip, replace, replace};
    QTest::newRow("Skip for all") << QStringList{"btnSkip+"} << QList<int>{skip, skip, skip};
  }

  void takenNamesAreAskedAbout() {
    QFETCH(QStringList, answers);
    QFETCH(QList<int>, choices);
    JobRelay relay(&PassDialog(),
                   [](const std::filesystem::path& taken) { return askOverwriteQuestion(&PassDialog(), taken); });
    QStringList asked;
    // One answer waits at a time, so that each question gets the answer
    // meant for it however the waiting timers take turns.
    std::function<void(int)> answerQuestion = [&](int index) {
      WhenModal([&, index](QWidget* modal) {
        QCOMPARE(modal->objectName(), QString("msgOverwrite"));
        const QString answer = answers[index];
        asked << static_cast<QMessageBox*>(modal)->text();
        modal->findChild<QCheckBox*>("chkOverwriteAll")->setChecked(answer.endsWith('+'));
        modal->findChild<QPushButton*>(QString(answer).remove('+'))->click();
        if (index + 1 < answers.size()) answerQuestion(index + 1);
      });
    };
    answerQuestion(0);
    QList<int> got;
    std::atomic<bool> ended{false};
    std::thread job([&] {
      for (int i = 0; i < 3; ++i)
        got << int(relay.AskOverwrite(std::filesystem::path(Path(QString("taken%1.enc").arg(i)).toStdString())));
      ended = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
    job.join();
    QCOMPARE(got, choices);
    QCOMPARE(asked.size(), answers.size());
    for (int i = 0; i < asked.size(); ++i) QVERIFY2(asked[i].contains(QString("taken%1.enc").arg(i)), qPrintable(asked[i]));
  }

  // The dialog asks when an encryption's output name is taken: Skip leaves
  // the other file and the source as they were.
  void skippingATakenNameKeepsTheOtherFile() {
    const QByteArray plain = Pattern(12000, 6), other = "someone else's file";
    WriteFile(Path("taken.txt"), plain);
    WriteFile(Path("taken.txt.enc"), other);
    choices.sourceAction = SourceFileAction::Leave;
    QString asked;
    windows_test::ModalAnswerer answerer;
    answerer.Next(
        [&](QWidget* modal) {
          asked = static_cast<QMessageBox*>(modal)->text();
          modal->findChild<QPushButton*>("btnSkip")->click();
        },
        &PassDialog(), [](QWidget* modal) { return modal->objectName() == "msgOverwrite"; });
    // The skipped file is named in the log, and the notice points there.
    const RunResult result = RunDialog({Path("taken.txt")}, false, "pw", "pw", 1);
    QCOMPARE(result.messages, QStringList{"Check message log for errors."});
    QCOMPARE(answerer.Answered(), 1);
    QVERIFY2(asked.contains("taken.txt.enc"), qPrintable(asked));
    QCOMPARE(ReadFile(Path("taken.txt.enc")), other);
    QCOMPARE(ReadFile(Path("taken.txt")), plain);
  }
};

QTEST_MAIN(PassDialogTest)
#include "pass_dialog_test.moc"
