// The Delete command: the program's question, the delete confirmation,
// permanent removal through the engine's walk, and what stays named in the
// message log.

#include <QMessageBox>
#include <QtTest>
#include <stdexcept>

#include "desktop/main/delete_selection.h"
#include "windows_test_support.h"

using quillock::confirmAndDeleteSelection;
using quillock::deleteSelection;
using windows_test::MessageRecorder;
using windows_test::ModalAnswerer;
using windows_test::Pattern;
using windows_test::PathOf;
using windows_test::ReadFile;
using windows_test::WriteFile;

namespace {

// Runs the delete command on real files in temporary folders, then compares what is left on disk,
// which questions were asked and which lines reached the log. Two questions stand before a
// deletion: the program's own, answered by the MessageRecorder inside Command, and a real modal
// box, answered by a ModalAnswerer. confirmAndDeleteSelection goes through both, deleteSelection
// through the second alone. The click for the modal box has to be queued before the call, because
// the call does not return while the box is open.
std::vector<std::filesystem::path> Paths(const QStringList& list) {
  std::vector<std::filesystem::path> paths;
  for (const QString& p : list) paths.push_back(PathOf(p));
  return paths;
}

// Marks a file immutable, which even its owner cannot delete, until released.
class Immutable {
 public:
  // Setting the flag needs support from the file system and a privilege that ordinary users lack,
  // so a test has to ask Held() before it relies on the file staying.
  explicit Immutable(const QString& path) : path_(path) { held_ = Run("+i"); }
  ~Immutable() { Release(); }
  bool Held() const { return held_; }
  void Release() {
    // A failed release leaves held_ true, so the destructor tries again; after a successful one,
    // further calls do nothing.
    if (held_) held_ = !Run("-i");
  }

 private:
  bool Run(const char* flag) {
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {QLatin1String(flag), path_});
    // waitForFinished is false when chattr is not installed or takes over 5 seconds. The exit
    // status is tested before the code, since a crashed process has no valid exit code.
    return chattr.waitForFinished(5000) && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0;
  }
  QString path_;
  bool held_ = false;
};

// The command's hooks, recording what reaches the log and the program's boxes.
struct Command {
  MessageRecorder messages;
  QStringList log;
  int refreshes = 0;
  // The lambdas keep a pointer to this Command, so it must outlive the call that uses the hooks.
  // The number that comes with each log text is dropped.
  quillock::RemovalHooks Hooks() {
    return {messages, [this] { ++refreshes; }, [this](const QString& text, int) { log << text; }};
  }
};

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

class DeleteSelectionTest : public QObject {
  Q_OBJECT

 private:
  // Lives as long as the test object, so the path put into XDG_DATA_HOME stays valid for every
  // test.
  QTemporaryDir data_;

 private slots:
  void initTestCase() {
    // Nothing may go to a trash folder: keep any attempt inside the test.
    qputenv("XDG_DATA_HOME", data_.path().toUtf8());
  }

  void deletesTheSelectionForGood() {
    QTemporaryDir dir;
    const QString outside = dir.filePath("outside.txt");
    QVERIFY(WriteFile(outside, Pattern(50, 1)));
    const QStringList selection{dir.filePath("one.txt"), dir.filePath("tree"), dir.filePath("link")};
    QVERIFY(WriteFile(selection[0], Pattern(50, 2)));
    QVERIFY(WriteFile(selection[1] + "/.hidden", Pattern(50, 3)));
    QVERIFY(WriteFile(selection[1] + "/a/b/c.txt", Pattern(50, 4)));
    QVERIFY(QDir().mkpath(selection[1] + "/empty"));
    // Deleting the selected link must remove the link itself; its target is not selected and is
    // read back byte for byte below.
    QVERIFY(QFile::link(outside, selection[2]));
    // This link leads back to the folder above the tree. A walk that followed it would go round in
    // circles or reach outside.txt.
    QVERIFY(QFile::link(dir.path(), selection[1] + "/a/loop"));

    Command command;
    MessageRecorder& program = command.messages;
    ModalAnswerer shell;
    QString question;
    // The recorder's answer keeps its default, which lets the command go on, so the modal box is
    // the one that needs a click.
    shell.ClickMessageBox(QMessageBox::Yes, &question);
    confirmAndDeleteSelection(nullptr, Paths(selection), command.Hooks());

    QCOMPARE(program.calls.size(), std::size_t(1));
    QCOMPARE(program.calls[0].text, QStringLiteral("Are you sure you wont to delete selected file(s)?"));
    QCOMPARE(program.calls[0].kind, quillock::MessageKind::Confirm);
    QCOMPARE(program.calls[0].buttons, quillock::MessageButtons::YesCancel);
    QCOMPARE(program.shown, QStringList{program.calls[0].text});
    QCOMPARE(shell.Answered(), 1);
    // The 3 counts the selected items, not the files and folders inside the tree.
    QCOMPARE(question, QStringLiteral("Are you sure you want to permanently delete these 3 items?\n\n"
                                      "The folders among them go with everything in them."));
    QVERIFY2(command.log.isEmpty(), qPrintable(command.log.join('\n')));
    // Hidden and System add dot files and broken links to the listing, so such leftovers would
    // show too.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({"outside.txt"}));
    QCOMPARE(ReadFile(outside), Pattern(50, 1));
    QCOMPARE(QDir(data_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }

  void eitherConfirmationCanStopIt_data() {
    QTest::addColumn<quillock::MessageAnswer>("programAnswer");
    QTest::addColumn<int>("shellQuestions");
    // Right is Cancel and ends the command before the second question, hence 0 modal boxes; Left
    // passes the first question, hence 1.
    QTest::newRow("program's Cancel") << quillock::MessageAnswer::Right << 0;
    QTest::newRow("shell's No") << quillock::MessageAnswer::Left << 1;
  }
  void eitherConfirmationCanStopIt() {
    QFETCH(quillock::MessageAnswer, programAnswer);
    QFETCH(int, shellQuestions);
    QTemporaryDir dir;
    const QString file = dir.filePath("keep.txt");
    QVERIFY(WriteFile(file, Pattern(10, 1)));
    Command command;
    command.messages.answer = programAnswer;
    {
      ModalAnswerer shell;
      if (shellQuestions > 0) shell.ClickMessageBox(QMessageBox::No);
      confirmAndDeleteSelection(nullptr, Paths({file}), command.Hooks());
      QCOMPARE(shell.Answered(), shellQuestions);
    }
    QCOMPARE(ReadFile(file), Pattern(10, 1));
  }

  // A folder's question says that what it holds goes too.
  void shellQuestionNamesWhatGoes_data() {
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file") << false << "Are you sure you want to permanently delete this file?\n\nitem";
    QTest::newRow("folder") << true
                            << "Are you sure you want to permanently delete this folder and everything in it?\n\nitem";
  }
  void shellQuestionNamesWhatGoes() {
    QFETCH(bool, folder);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString item = dir.filePath("item");
    QVERIFY(folder ? WriteFile(item + "/inside.txt", "x") : WriteFile(item, "x"));
    ModalAnswerer shell;
    QString question;
    shell.ClickMessageBox(QMessageBox::Yes, &question);
    Command command;
    deleteSelection(nullptr, Paths({item}), command.Hooks());
    QCOMPARE(question, expected);
    QVERIFY(!QFileInfo::exists(item));
  }

  // An entry that cannot go stays, named in the log with the reason, and so
  // does the folder that holds it; everything else goes, and one notice
  // points to the log.
  void whatCannotGoIsNamed() {
    QTemporaryDir dir;
    const QString first = dir.filePath("first.txt");
    const QString folder = dir.filePath("folder");
    const QString blocked = folder + "/blocked.txt";
    const QString last = dir.filePath("last.txt");
    for (const QString& f : {first, blocked, last, folder + "/free.txt"}) QVERIFY(WriteFile(f, Pattern(10, 1)));
    // Declared after dir, so it is destroyed first and the flag is off by the time the temporary
    // folder is removed. The file must be written before this line.
    Immutable immutable(blocked);
    if (!immutable.Held()) QSKIP("The file system here cannot mark a file immutable.");

    ModalAnswerer shell;
    shell.ClickMessageBox(QMessageBox::Yes);
    Command command;
    // The blocked folder stands between two plain files: last.txt disappears only if the failure
    // does not end the run.
    deleteSelection(nullptr, Paths({first, folder, last}), command.Hooks());
    QCOMPARE(shell.Answered(), 1);
    QVERIFY(!QFile::exists(first));
    QVERIFY(!QFile::exists(last));
    QVERIFY(!QFile::exists(folder + "/free.txt"));
    QVERIFY(QFile::exists(blocked));
    const QString log = command.log.join('\n');
    // contains() on a string list compares whole entries, so the indent, the path and the reason
    // must match exactly.
    QVERIFY2(command.log.contains("  " + Native(blocked) + ": not deleted, Operation not permitted."), qPrintable(log));
    // The folder's line names blocked.txt alone, because free.txt beside it was deleted.
    QVERIFY2(command.log.contains("  " + Native(folder) + ": folder not removed, it still holds blocked.txt."),
             qPrintable(log));
    QCOMPARE(command.messages.shown, QStringList{"Check message log for errors."});
  }

  void emptySelectionIsAnError() {
    Command command;
    // No ModalAnswerer is waiting here, so the exception has to come before any box opens.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, deleteSelection(nullptr, {}, command.Hooks()));
  }
};

QTEST_MAIN(DeleteSelectionTest)
#include "delete_selection_test.moc"
