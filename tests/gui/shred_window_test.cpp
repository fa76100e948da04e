// The Shred command on real files: the window's texts and bars, folders with
// and without a file held by another process, Cancel in the middle, what the
// message log names, and the confirmation.

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <unistd.h>

#include <stdexcept>

#include "common/process.h"
#include "desktop/jobs/shred_selection.h"
#include "desktop/jobs/shred_window.h"
#include "system_skips.h"
#include "window_parts.h"
#include "windows_test_support.h"

using quillock::MessageButtons;
using quillock::MessageKind;
using quillock::RemovalHooks;
using quillock::ShredWindow;
using test_support::PartOf;
using windows_test::MessageRecorder;
using windows_test::Pattern;
using windows_test::PathOf;
using windows_test::ReadFile;
using windows_test::WriteFile;

namespace {

const QString kInUse = QStringLiteral("Some files can not be shredded because they are in use.!");

// The window of the test program's Shred commands.
ShredWindow* window = nullptr;

QString Text(const char* label) { return PartOf<QLabel>(window, label)->text(); }
QProgressBar* Bar(const char* name) { return PartOf<QProgressBar>(window, name); }

// Looks at the window each time it has shown a new file or pass: the
// command's thread may send several before the window's loop idles.
class ShownWatcher {
 public:
  explicit ShownWatcher(std::function<void()> look)
      : connection_(QObject::connect(window, &ShredWindow::shown, look)) {}
  ~ShownWatcher() { QObject::disconnect(connection_); }

 private:
  QMetaObject::Connection connection_;
};

// Looks at the window every time its event loop runs a round.
class RunWatcher {
 public:
  explicit RunWatcher(std::function<void()> look) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [look] { look(); });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// Texts seen in a label, each change once.
struct Changes {
  QStringList seen;
  void Note(const QString& text) {
    if (seen.isEmpty() || seen.last() != text) seen << text;
  }
};

struct Command {
  MessageRecorder messages;
  int refreshes = 0;
  QStringList log;
  RemovalHooks Hooks() {
    return {messages, [this] { ++refreshes; }, [this](const QString& text, int) { log << text; }};
  }
  bool Logged(const QString& line) const { return log.contains(line); }
};

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

void ShredSelection(const std::vector<std::filesystem::path>& selection, const RemovalHooks& hooks) {
  quillock::shredSelection(*window, selection, hooks);
}

std::vector<std::filesystem::path> Paths(const QStringList& list) {
  std::vector<std::filesystem::path> paths;
  for (const QString& p : list) paths.push_back(PathOf(Native(p)));
  return paths;
}

}  // namespace

class ShredWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { window = new ShredWindow; }
  void cleanupTestCase() { delete window; }

  void threeFilesInTurn() {
    QTemporaryDir dir;
    const QStringList files{dir.filePath("a.txt"), dir.filePath("b.doc"), dir.filePath("c")};
    for (const QString& f : files) QVERIFY(WriteFile(f, Pattern(40000, 1)));
    Changes processed, titles, folders, overall, passes;
    bool shown = false;
    ShownWatcher watch([&] {
      if (!window->isVisible()) return;
      shown = true;
      processed.Note(Text("labProcessed"));
      titles.Note(Text("labTitle"));
      folders.Note(Text("labFolder"));
      passes.Note(Text("labMetod"));
      overall.Note(QStringLiteral("%1/%2").arg(Bar("ProgressBar2")->value()).arg(Bar("ProgressBar2")->maximum()));
    });
    Command command;
    ShredSelection(Paths(files), command.Hooks());

    QVERIFY(shown);
    QVERIFY(!window->isVisible());
    for (const QString& f : files) QVERIFY2(!QFile::exists(f), qPrintable(f));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(processed.seen, QStringList({"1  of  3", "2  of  3", "3  of  3"}));
    QCOMPARE(titles.seen, QStringList({"File: c", "File: b.doc", "File: a.txt"}));
    QCOMPARE(folders.seen, QStringList({"Folder: " + QDir::toNativeSeparators(dir.path() + "/")}));
    QCOMPARE(overall.seen, QStringList({"1/3", "2/3", "3/3"}));
    QVERIFY(passes.seen.contains("Wiping Method DOD 5220-22M  (pass 1)"));
    QVERIFY(passes.seen.contains("Wiping Method DOD 5220-22M  (pass 3)"));
    const QString detail = Text("labProgressDetail");
    QVERIFY2(detail.startsWith("100% of file, 100% of all"), qPrintable(detail));
    QVERIFY(command.messages.calls.empty());
    QCOMPARE(command.refreshes, 1);
  }

  // Every other file goes; the held file and the folders that hold it
  // stay; one warning covers it, and the log names each.
  void folderWithAFileInUse() {
    QTemporaryDir dir;
    const QString folder = dir.filePath("work");
    const QString held = folder + "/sub/held.bin";
    const QStringList others{folder + "/a.txt", folder + "/.hidden", folder + "/sub/b.txt",
                             folder + "/sub/deeper/c.txt"};
    for (const QString& f : others) QVERIFY(WriteFile(f, Pattern(20000, 2)));
    QVERIFY(WriteFile(held, Pattern(20000, 3)));
    const QString single = dir.filePath("single.txt");
    QVERIFY(WriteFile(single, Pattern(100, 4)));
    Command command;
    {
      // Held without sharing: on Windows not even this test can read it meanwhile.
      const quillock::testing::FileHolder locker(held.toStdU16String(), true);
      QVERIFY(locker.holding());
      ShredSelection(Paths({single, folder}), command.Hooks());
    }

    for (const QString& f : others) QVERIFY2(!QFile::exists(f), qPrintable(f));
    QVERIFY(!QFile::exists(single));
    QCOMPARE(ReadFile(held), Pattern(20000, 3));
    // A folder goes once the job has emptied it; one that still holds a file stays.
    QVERIFY(!QFileInfo::exists(folder + "/sub/deeper"));
    QVERIFY(QFileInfo(folder + "/sub").isDir());
    QCOMPARE(command.messages.calls.size(), std::size_t(1));
    QCOMPARE(command.messages.calls[0].text, kInUse);
    QCOMPARE(command.messages.calls[0].kind, MessageKind::Warning);
    QCOMPARE(command.messages.calls[0].buttons, MessageButtons::OK);
    QCOMPARE(command.messages.shown, QStringList{kInUse});
    QCOMPARE(command.refreshes, 1);
    // The log names the file and the folders left, each with the reason.
    QVERIFY2(command.Logged("  " + Native(held) + ": not shredded, it is in use by another program."),
             qPrintable(command.log.join('\n')));
    QVERIFY2(command.Logged("  " + Native(folder + "/sub") + ": folder not removed, it still holds held.bin."),
             qPrintable(command.log.join('\n')));
    QVERIFY(QFileInfo(folder).isDir());
  }

  // A folder whose files all wipe goes with its sub-folders. Its files are
  // overwritten in place (a second name of one shows it). A link inside is
  // no file of the folder's: it and what it leads to stay, named in the
  // log, and so do the folders that hold it.
  void folderWhoseFilesAllWipe() {
#ifdef Q_OS_WIN
    QSKIP("Linux only: symbolic links and a second name of a file (QFile::link makes shortcuts on Windows)");
#else
    QTemporaryDir dir;
    const QString folder = dir.filePath("secret");
    const QString outsideFile = dir.filePath("outside.txt");
    const QString outsideFolder = dir.filePath("outside");
    QVERIFY(WriteFile(outsideFile, Pattern(5000, 5)));
    QVERIFY(WriteFile(outsideFolder + "/kept.txt", Pattern(5000, 6)));
    QVERIFY(WriteFile(folder + "/data.bin", Pattern(70000, 7)));
    QVERIFY(WriteFile(folder + "/x/y/z.txt", Pattern(10, 8)));
    QVERIFY(QDir().mkpath(folder + "/empty/inner"));
    QVERIFY(QFile::link(outsideFile, folder + "/link-to-file"));
    QVERIFY(QFile::link(outsideFolder, folder + "/x/link-to-folder"));
    const QString secondName = dir.filePath("second-name");
    QCOMPARE(::link(QFile::encodeName(folder + "/data.bin").constData(), QFile::encodeName(secondName).constData()), 0);

    Command command;
    ShredSelection(Paths({folder}), command.Hooks());

    QVERIFY(!QFileInfo::exists(folder + "/data.bin"));
    QVERIFY(!QFileInfo::exists(folder + "/x/y"));
    QVERIFY(!QFileInfo::exists(folder + "/empty"));
    QVERIFY(QFileInfo(folder + "/link-to-file").isSymLink());
    QVERIFY(QFileInfo(folder + "/x/link-to-folder").isSymLink());
    QCOMPARE(ReadFile(outsideFile), Pattern(5000, 5));
    QCOMPARE(ReadFile(outsideFolder + "/kept.txt"), Pattern(5000, 6));
    const QByteArray wiped = ReadFile(secondName);
    QCOMPARE(wiped.size(), 70000);
    QVERIFY(wiped != Pattern(70000, 7));
    QVERIFY(!wiped.contains('\xFF'));  // the last pass never writes 255
    const QString log = command.log.join('\n');
    QVERIFY2(command.Logged("  " + Native(folder + "/link-to-file") +
                            ": is a symbolic link; skipped"),
             qPrintable(log));
    QVERIFY2(command.Logged("  " + Native(folder + "/x") + ": folder not removed, it still holds link-to-folder."),
             qPrintable(log));
    QCOMPARE(command.messages.shown, QStringList{"Check message log for errors."});

    // Without the links the folder goes whole.
    QVERIFY(QFile::remove(folder + "/link-to-file"));
    QVERIFY(QFile::remove(folder + "/x/link-to-folder"));
    Command again;
    ShredSelection(Paths({folder}), again.Hooks());
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(again.messages.calls.empty());
    QVERIFY(again.log.isEmpty());
#endif
  }

  // Cancel while the second of five files is wiped: the first is gone, the
  // one at work stays partly overwritten under its name, the others are
  // untouched; the log and the closing summary name the one at work. The command's thread does not wait for the window, so on a
  // busy machine it may have passed to the next file when Cancel lands; the
  // checks follow the walk to wherever it stopped.
  void cancelInTheMiddle() {
    QTemporaryDir dir;
    QStringList files;
    const qsizetype size = 8 * 1024 * 1024;
    for (int i = 0; i < 5; ++i) {
      files << dir.filePath(QStringLiteral("file%1.bin").arg(i));
      QVERIFY(WriteFile(files.last(), Pattern(size, char(10 + i))));
    }
    // Walked last to first: file4 first, file3 second.
    bool pressed = false;
    ShownWatcher watch([&] {
      if (!pressed && Text("labTitle") == "File: file3.bin") {
        pressed = true;
        QTest::mouseClick(PartOf<QPushButton>(window, "btnCancel"), Qt::LeftButton);
      }
    });
    Command command;
    ShredSelection(Paths(files), command.Hooks());

    QVERIFY(pressed);
    QVERIFY(!window->isVisible());
    int walked = 4;
    while (walked >= 0 && !QFile::exists(files[walked])) --walked;
    QVERIFY2(walked < 4 && walked > 0, "Cancel did not stop the command in the middle");
    const QByteArray atWork = ReadFile(files[walked]);
    QCOMPARE(atWork.size(), size);
    if (walked == 3) QVERIFY(atWork != Pattern(size, 13));
    for (int i = 0; i < walked; ++i) QCOMPARE(ReadFile(files[i]), Pattern(size, char(10 + i)));
    QCOMPARE(command.messages.calls.size(), std::size_t(1));
    const QString summary = command.messages.calls[0].text;
    QVERIFY2(summary.startsWith(QStringLiteral("Shredding cancelled: %1 of 5 files shredded.").arg(4 - walked)),
             qPrintable(summary));
    // A Cancel that landed between two files leaves none partly overwritten.
    if (atWork != Pattern(size, char(10 + walked))) {
      const QString partly = Native(files[walked]) + ": partly overwritten, not deleted.";
      QVERIFY2(command.Logged("  " + partly), qPrintable(command.log.join('\n')));
      QVERIFY2(summary.contains("\n" + partly), qPrintable(summary));
    }
    QCOMPARE(command.refreshes, 1);
  }

  // With folders among the selection, the position counts every file the
  // walk found, in the order it works on them, and never passes the total.
  void positionNeverPassesTheTotal() {
    QTemporaryDir dir;
    const QStringList selection{dir.filePath("f1"), dir.filePath("d1"), dir.filePath("f2"), dir.filePath("d2"),
                                dir.filePath("f3")};
    for (const QString& f : {selection[0], selection[2], selection[4]}) QVERIFY(WriteFile(f, Pattern(10, 1)));
    for (const QString& f : {selection[1] + "/a", selection[1] + "/b", selection[3] + "/c"})
      QVERIFY(WriteFile(f, Pattern(10, 2)));
    QStringList positions;
    ShownWatcher watch([&] {
      const QString entry = Text("labTitle") + " = " + Text("labProcessed");
      if (window->isVisible() && (positions.isEmpty() || positions.last() != entry)) positions << entry;
    });
    Command command;
    ShredSelection(Paths(selection), command.Hooks());
    QCOMPARE(positions, QStringList({"File: f3 = 1  of  6", "File: c = 2  of  6", "File: f2 = 3  of  6",
                                     "File: a = 4  of  6", "File: b = 5  of  6", "File: f1 = 6  of  6"}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }

  void nothingSelected() {
    Command command;
    ShredSelection({}, command.Hooks());
    QVERIFY(!window->isVisible());
    QVERIFY(command.messages.calls.empty());
    QCOMPARE(command.refreshes, 1);
  }

  // A refresh of the pane that fails when the command ends is shown in the
  // error report, not dropped; the window closes all the same.
  void aFailingRefreshIsReported() {
    QTemporaryDir dir;
    const QString file = dir.filePath("f.txt");
    QVERIFY(WriteFile(file, Pattern(100, 1)));
    MessageRecorder messages;
    windows_test::ModalAnswerer errorReport;
    QString reported;
    errorReport.Next(
        [&](QWidget* modal) {
          reported = static_cast<QMessageBox*>(modal)->text();
          modal->close();
        },
        nullptr, [](QWidget* modal) { return modal->objectName() == "errorReport"; });
    ShredSelection(Paths({file}), {messages, [] { throw std::runtime_error("The pane could not be read again."); }, {}});
    QCOMPARE(reported, QStringLiteral("The pane could not be read again."));
    QVERIFY(!window->isVisible());
    QVERIFY(!window->isRunning());
    QVERIFY(!QFile::exists(file));
  }

  // A Shred command started while one runs leaves its files alone.
  void secondCommandWhileRunning() {
    QTemporaryDir dir;
    const QString busy = dir.filePath("busy.bin");
    const QString other = dir.filePath("other.bin");
    QVERIFY(WriteFile(busy, Pattern(1024 * 1024, 1)));
    QVERIFY(WriteFile(other, Pattern(100, 2)));
    Command inner;
    bool tried = false;
    RunWatcher watch([&] {
      if (!tried && window->isRunning()) {
        tried = true;
        ShredSelection(Paths({other}), inner.Hooks());
      }
    });
    Command command;
    ShredSelection(Paths({busy}), command.Hooks());
    QVERIFY(tried);
    QVERIFY(!QFile::exists(busy));
    QCOMPARE(ReadFile(other), Pattern(100, 2));
    QCOMPARE(inner.refreshes, 0);
  }

  void confirmationDecides_data() {
    QTest::addColumn<quillock::MessageAnswer>("answer");
    QTest::addColumn<bool>("shredded");
    QTest::newRow("Yes") << quillock::MessageAnswer::Left << true;
    QTest::newRow("Cancel") << quillock::MessageAnswer::Right << false;
  }
  void confirmationDecides() {
    QFETCH(quillock::MessageAnswer, answer);
    QFETCH(bool, shredded);
    QTemporaryDir dir;
    const QString file = dir.filePath("f.txt");
    QVERIFY(WriteFile(file, Pattern(300, 9)));
    Command command;
    command.messages.answer = answer;
    quillock::confirmAndShredSelection(*window, Paths({file}), command.Hooks());
    QCOMPARE(command.messages.calls.size(), std::size_t(1));
    QCOMPARE(command.messages.calls[0].text, QStringLiteral("Are you sure you wont to shred selected file(s)? "));
    QCOMPARE(command.messages.calls[0].kind, MessageKind::Confirm);
    QCOMPARE(command.messages.calls[0].buttons, MessageButtons::YesCancel);
    QCOMPARE(QFile::exists(file), !shredded);
    QCOMPARE(command.refreshes, shredded ? 1 : 0);
  }
};

QTEST_MAIN(ShredWindowTest)
#include "shred_window_test.moc"
