// The Delete command: the program's question, the shell's confirmation,
// permanent removal, and the shell's error boxes.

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

std::vector<std::filesystem::path> Paths(const QStringList& list) {
  std::vector<std::filesystem::path> paths;
  for (const QString& p : list) paths.push_back(PathOf(p));
  return paths;
}

// Marks a file immutable, which even its owner cannot delete, until released.
class Immutable {
 public:
  explicit Immutable(const QString& path) : path_(path) { held_ = Run("+i"); }
  ~Immutable() { Release(); }
  bool Held() const { return held_; }
  void Release() {
    if (held_) held_ = !Run("-i");
  }

 private:
  bool Run(const char* flag) {
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {QLatin1String(flag), path_});
    return chattr.waitForFinished(5000) && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0;
  }
  QString path_;
  bool held_ = false;
};

}  // namespace

class DeleteSelectionTest : public QObject {
  Q_OBJECT

 private:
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
    QVERIFY(QFile::link(outside, selection[2]));
    QVERIFY(QFile::link(dir.path(), selection[1] + "/a/loop"));

    MessageRecorder program;
    ModalAnswerer shell;
    QString question;
    shell.ClickMessageBox(QMessageBox::Yes, &question);
    confirmAndDeleteSelection(nullptr, Paths(selection), program);

    QCOMPARE(program.calls.size(), std::size_t(1));
    QCOMPARE(program.calls[0].text, QStringLiteral("Are you sure you wont to delete selected file(s)?"));
    QCOMPARE(program.calls[0].kind, quillock::MessageKind::Confirm);
    QCOMPARE(program.calls[0].buttons, quillock::MessageButtons::YesCancel);
    QCOMPARE(program.shown, QStringList{program.calls[0].text});
    QCOMPARE(shell.Answered(), 1);
    QCOMPARE(question, QStringLiteral("Are you sure you want to permanently delete these 3 items?"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({"outside.txt"}));
    QCOMPARE(ReadFile(outside), Pattern(50, 1));
    QCOMPARE(QDir(data_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }

  void eitherConfirmationCanStopIt_data() {
    QTest::addColumn<quillock::MessageAnswer>("programAnswer");
    QTest::addColumn<int>("shellQuestions");
    QTest::newRow("program's Cancel") << quillock::MessageAnswer::Right << 0;
    QTest::newRow("shell's No") << quillock::MessageAnswer::Left << 1;
  }
  void eitherConfirmationCanStopIt() {
    QFETCH(quillock::MessageAnswer, programAnswer);
    QFETCH(int, shellQuestions);
    QTemporaryDir dir;
    const QString file = dir.filePath("keep.txt");
    QVERIFY(WriteFile(file, Pattern(10, 1)));
    MessageRecorder program;
    program.answer = programAnswer;
    {
      ModalAnswerer shell;
      if (shellQuestions > 0) shell.ClickMessageBox(QMessageBox::No);
      confirmAndDeleteSelection(nullptr, Paths({file}), program);
      QCOMPARE(shell.Answered(), shellQuestions);
    }
    QCOMPARE(ReadFile(file), Pattern(10, 1));
  }

  void shellQuestionNamesWhatGoes_data() {
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file") << false << "Are you sure you want to permanently delete this file?\n\nitem";
    QTest::newRow("folder") << true << "Are you sure you want to permanently delete this folder?\n\nitem";
  }
  void shellQuestionNamesWhatGoes() {
    QFETCH(bool, folder);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString item = dir.filePath("item");
    QVERIFY(folder ? QDir().mkpath(item) : WriteFile(item, "x"));
    ModalAnswerer shell;
    QString question;
    shell.ClickMessageBox(QMessageBox::Yes, &question);
    deleteSelection(nullptr, Paths({item}));
    QCOMPARE(question, expected);
    QVERIFY(!QFileInfo::exists(item));
  }

  // An item that cannot go brings up the shell's error box: Skip goes on
  // with the rest, Try Again retries, Cancel stops there. The selection is
  // walked from its last item to its first.
  void errorsAskWhatToDo_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("firstGone");
    QTest::addColumn<bool>("blockedGone");
    QTest::newRow("Skip") << "btnSkip" << true << false;
    QTest::newRow("Try Again") << "btnTryAgain" << true << true;
    QTest::newRow("Cancel") << "" << false << false;
  }
  void errorsAskWhatToDo() {
    QFETCH(QString, button);
    QFETCH(bool, firstGone);
    QFETCH(bool, blockedGone);
    QTemporaryDir dir;
    const QString first = dir.filePath("first.txt");
    const QString folder = dir.filePath("folder");
    const QString blocked = folder + "/blocked.txt";
    const QString last = dir.filePath("last.txt");
    for (const QString& f : {first, blocked, last, folder + "/free.txt"}) QVERIFY(WriteFile(f, Pattern(10, 1)));
    Immutable immutable(blocked);
    if (!immutable.Held()) QSKIP("The file system here cannot mark a file immutable.");

    ModalAnswerer shell;
    QString error;
    shell.ClickMessageBox(QMessageBox::Yes);
    shell.Next([&](QWidget* modal) {
      error = static_cast<QMessageBox*>(modal)->text();
      if (button == QLatin1String("btnTryAgain")) immutable.Release();
      if (button.isEmpty()) {
        static_cast<QMessageBox*>(modal)->button(QMessageBox::Cancel)->click();
      } else {
        modal->findChild<QPushButton*>(button)->click();
      }
    });
    deleteSelection(nullptr, Paths({first, folder, last}));
    QCOMPARE(shell.Answered(), 2);
    QVERIFY(error.startsWith(QStringLiteral("Cannot delete blocked.txt: ")));
    QVERIFY(!QFile::exists(last));
    QVERIFY(!QFile::exists(folder + "/free.txt"));
    QCOMPARE(QFile::exists(blocked), !blockedGone);
    QCOMPARE(QFileInfo::exists(folder), !blockedGone);
    QCOMPARE(QFile::exists(first), !firstGone);
  }

  void emptySelectionIsAnError() {
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, deleteSelection(nullptr, {}));
  }
};

QTEST_MAIN(DeleteSelectionTest)
#include "delete_selection_test.moc"
