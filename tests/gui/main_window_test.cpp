// The main window as a person meets it: the window itself, the commands'
// enabled states for what is selected, the order in which a selection
// reaches the password dialog, encrypting from the pane, the red marking of
// containers, the error report, the stored choices and Esc.

#include <QAction>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <memory>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QStorageInfo>

#include "accessibility_check.h"
#include "desktop/common/icons.h"
#include "desktop/common/radio_group.h"
#include "desktop/main/help_links.h"
#include "main_modal_driver.h"
#include "main_test_support.h"
#include "system_skips.h"

using namespace quillock;
using namespace test_support;

namespace {

// The window's parts, found by their object names.
template <typename Widget>
Widget* Find(const char* name) {
  return PartOf<Widget>(&Main(), name);
}

QAction* Command(const char* name) { return Find<QAction>(name); }

// The pane's background menu of recent folders.
QMenu* RecentMenu() { return PartOf<QMenu>(Pane(), "PopupMenuMRU"); }

// The menu's entry at the position, as a person finds it in the menu.
QAction* MenuEntry(const char* menu, int position) {
  const QList<QAction*> entries = Find<QMenu>(menu)->actions();
  if (position >= entries.size()) qFatal("menu %s has no entry %d", menu, position);
  return entries[position];
}

// Receives the addresses the program asks the desktop to open.
class Opened : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls << url; }
};

struct CommandStates {
  bool encrypt, decrypt, remove, shred, launch, properties;
};

CommandStates GroupStates() {
  return {Command("pEncryptItems0")->isEnabled(), Command("pEncryptItems1")->isEnabled(),
          Command("gToolsItems0")->isEnabled(),   Command("gToolsItems1")->isEnabled(),
          Command("gToolsItems2")->isEnabled(),   Command("gToolsItems3")->isEnabled()};
}

CommandStates MenuStates() {
  return {MenuEntry("Encryption1", 0)->isEnabled(), MenuEntry("Encryption1", 1)->isEnabled(),
          MenuEntry("File1", 0)->isEnabled(),  MenuEntry("File1", 1)->isEnabled(),
          MenuEntry("File1", 2)->isEnabled(),     MenuEntry("File1", 3)->isEnabled()};
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  QString Path(const QString& name) const { return dir_.filePath(name); }

 private slots:
  void initTestCase() {
    UsePrivateSettings();
    QVERIFY(dir_.isValid());
    StartProgram();
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(Path(name), name);
    QVERIFY(QDir(dir_.path()).mkpath("folder/inner/empty"));
    WriteFile(Path("folder/visible.txt"), "v");
    WriteFile(Path("folder/.hidden.txt"), "h");
    WriteFile(Path("folder/inner/deep.txt"), "d");
    QVERIFY(QFile::link(Path("a.txt"), Path("link.txt")));
    ShowFolder(dir_.path());
  }
  void cleanupTestCase() {
    QCOMPARE(UnansweredModals(), 0);
    EndProgram();
  }
  void init() { Option("EncDirs")->setChecked(false); }
  void cleanup() { QCOMPARE(DropWaitingAnswers(), 0); }

  void theWindowIsLaidOutAsNamed() {
    QCOMPARE(Main().windowTitle(), QString("Quillock v2.1"));
    for (const char* name :
         {"ToolBar1", "GBar", "TV", "LVMessages", "cmbAlgorithm", "rdSource", "StatusBar1",
          "VirtualDriveToolbar1", "JvSplitter1", "JvNetscapeSplitter1"})
      QVERIFY2(Main().findChild<QWidget*>(name), name);
    QCOMPARE(Find<QToolBar>("ToolBar1")->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(Find<QToolBox>("GBar")->count(), 4);
    QCOMPARE(Find<QToolBox>("GBar")->itemText(Find<QToolBox>("GBar")->currentIndex()), QString("Encryption"));
    QCOMPARE(Algorithms()->count(), 14);
    QCOMPARE(Algorithms()->itemText(9), QString("Rijn Dael (AES 256)"));
    // Nothing is stored yet: the authenticated format.
    QCOMPARE(Algorithms()->itemIndex(), 13);
    QCOMPARE(Algorithms()->itemText(13), QString("AES-256 GCM + Argon2id (recommended)"));
    // Shred says what its passes cannot reach, on the command and on the source action.
    const QString shredRow =
        SourceActions()->findChild<QWidget*>("rdSource_2")->toolTip();
    for (const QString& tip : {Command("gToolsItems1")->toolTip(), shredRow})
      for (const char* limit : {"SSD", "copy-on-write", "journaling", "snapshots", "backups",
                                "never stored in plain text"})
        QVERIFY2(tip.contains(limit), qPrintable(tip));
    QVERIFY(!Command("bUpdate")->toolTip().contains("Explorer"));
    QVERIFY(!Command("bAbout")->toolTip().contains("Wizard"));
    // Every legacy row warns that its password can be recovered.
    for (int row = 0; row < 13; ++row) {
      auto* item = Algorithms()->findChild<QWidget*>(QString("cmbAlgorithm_%1").arg(row));
      QVERIFY(item);
      QVERIFY2(item->toolTip().contains("password can be recovered"), qPrintable(item->toolTip()));
    }
    QCOMPARE(SourceActions()->itemText(2), QString("Shred"));
    QCOMPARE(Log()->headerItem()->text(0), QString("Message"));
    // Every command shows a picture.
    for (QAction* action : Main().findChildren<QAction*>())
      if (action->isVisible() && !action->text().trimmed().isEmpty() && !action->menu() &&
          !action->isSeparator() && action->objectName().size() > 0)
        QVERIFY2(!action->icon().isNull(), qPrintable(action->objectName()));
    // The drives are the top-level items: the root folder comes first.
    QCOMPARE(Pane()->filePath(Pane()->driveModel()->index(0, 0)), QStorageInfo::root().rootPath());
    QCOMPARE(Pane()->filePath(Pane()->driveModel()->index(1, 0)), QDir::homePath());
  }

  void commandStatesFollowTheSelection_data() {
    QTest::addColumn<QStringList>("names");  // empty name: the root drive
    QTest::addColumn<bool>("fileCommands");
    QTest::addColumn<bool>("launch");
    QTest::addColumn<bool>("properties");
    QTest::newRow("drive root") << QStringList{""} << false << false << true;
    QTest::newRow("folder") << QStringList{"folder"} << true << false << true;
    QTest::newRow("file") << QStringList{"a.txt"} << true << true << true;
    QTest::newRow("two files") << QStringList{"a.txt", "b.txt"} << true << false << false;
    QTest::newRow("shortcut") << QStringList{"link.txt"} << false << false << true;
  }

  void commandStatesFollowTheSelection() {
    if (QByteArrayView(QTest::currentDataTag()) == "shortcut")
      QUILLOCK_QT_LINUX_ONLY("a symbolic link; QFile::link makes a .lnk shortcut file on Windows");
    QFETCH(QStringList, names);
    QFETCH(bool, fileCommands);
    QFETCH(bool, launch);
    QFETCH(bool, properties);
    QStringList paths;
    for (const QString& name : names) paths.append(name.isEmpty() ? QString("/") : Path(name));
    // Start from the opposite states so every state is really set, and give
    // the other commands theirs back afterwards.
    QHash<QAction*, bool> wasEnabled;
    for (QAction* action : Main().findChildren<QAction*>()) {
      wasEnabled.insert(action, action->isEnabled());
      action->setEnabled(!fileCommands);
    }
    const auto restore = qScopeGuard([&] {
      for (auto it = wasEnabled.cbegin(); it != wasEnabled.cend(); ++it) it.key()->setEnabled(it.value());
    });
    if (paths == QStringList{"/"}) {
      Pane()->setCurrentIndex(Pane()->driveModel()->index(0, 0));
    } else {
      SelectInPane(paths);
    }
    const CommandStates group = GroupStates(), menu = MenuStates();
    for (const CommandStates& states : {group, menu}) {
      QCOMPARE(states.encrypt, fileCommands);
      QCOMPARE(states.decrypt, fileCommands);
      QCOMPARE(states.remove, fileCommands);
      QCOMPARE(states.shred, fileCommands);
      QCOMPARE(states.launch, launch);
      QCOMPARE(states.properties, properties);
    }
  }

  void selectionReachesTheDialogLastToFirstWithTheFocusedItemFirst_data() {
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("B focused") << "b.txt" << QStringList{"c.txt", "a.txt", "b.txt"};
    QTest::newRow("A focused") << "a.txt" << QStringList{"c.txt", "b.txt", "a.txt"};
    QTest::newRow("C focused") << "c.txt" << QStringList{"a.txt", "b.txt", "c.txt"};
  }

  // The dialog also shows the algorithm chosen in the window.
  void selectionReachesTheDialogLastToFirstWithTheFocusedItemFirst() {
    QFETCH(QString, focused);
    QFETCH(QStringList, expected);
    SelectInPane({Path("a.txt"), Path("b.txt"), Path("c.txt")}, Path(focused));
    Algorithms()->setItemIndex(11);
    QStringList seen;
    QString algorithm;
    WhenModal([&](QWidget* modal) {
      seen = DialogFiles();
      algorithm = PartOf<QLabel>(modal, "labAlg")->text();
      PartOf<QPushButton>(modal, "btnCancel")->click();
    });
    Command("pEncryptItems0")->trigger();
    Algorithms()->setItemIndex(13);
    QStringList names;
    for (const QString& path : seen) names.append(QFileInfo(path).fileName());
    QCOMPARE(names, expected);
    QCOMPARE(algorithm, QString("Serpent (256)"));
  }

  // A click on a selected file opens no name editor; F2 does, and the
  // commands' shortcuts still reach their commands then, with the editor
  // closed and the name as it was.
  void namesAreEditedOnlyWhenAsked() {
    Main().activateWindow();
    SelectInPane({Path("b.txt")});
    const QModelIndex item = Pane()->driveModel()->indexOfPath(Path("b.txt"));
    const QPoint centre = Pane()->visualRect(item).center();
    QTest::mouseClick(Pane()->viewport(), Qt::LeftButton, {}, centre);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QVERIFY(!Pane()->findChild<QLineEdit*>());

    Pane()->setFocus();
    QTest::keyClick(Pane(), Qt::Key_F2);
    auto* editor = Pane()->findChild<QLineEdit*>();
    QVERIFY(editor && editor->isVisible());
    editor->setFocus();
    bool dialogShown = false;
    WhenModal([&](QWidget* modal) {
      dialogShown = modal == &PassDialog();
      QTest::keyClicks(PartOf<QLineEdit>(modal, "edPass1"), "typed-password");
      PartOf<QPushButton>(modal, "btnCancel")->click();
    });
    QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(dialogShown);
    QTRY_VERIFY(!Pane()->findChild<QLineEdit*>() || !Pane()->findChild<QLineEdit*>()->isVisible());
    QVERIFY(QFile::exists(Path("b.txt")));
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files).filter("typed"), QStringList());
  }

  // Tab, forward or back, enters each choice group on its checked item.
  void tabEntersAGroupOnItsChoice() {
    QApplication::setActiveWindow(&Main());
    QVERIFY(QTest::qWaitForWindowActive(&Main()));
    Algorithms()->setItemIndex(13);
    SourceActions()->setItemIndex(2);
    for (const bool forward : {true, false}) {
      QStringList entered;
      Pane()->setFocus();
      QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Pane()));
      QWidget* previous = Pane();
      for (int step = 0; step < 200 && entered.size() < 2; ++step) {
        QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
        QWidget* now = QApplication::focusWidget();
        for (RadioGroup* group : {Algorithms(), SourceActions()})
          if (group->isAncestorOf(now) && !group->isAncestorOf(previous)) entered << now->objectName();
        previous = now;
      }
      entered.sort();
      QCOMPARE(entered, (QStringList{"cmbAlgorithm_13", "rdSource_2"}));
    }
    Algorithms()->setItemIndex(13);
    SourceActions()->setItemIndex(1);
  }

  // A legacy row chosen shows its warning under the list, wrapped to the
  // panel; the recommended row says why it is recommended.
  void legacyWarningInSightWhileALegacyRowIsChosen() {
    auto* warning = Find<QLabel>("labLegacyWarning");
    Algorithms()->setItemIndex(0);
    QVERIFY(warning->isVisibleTo(&Main()));
    QVERIFY(warning->wordWrap());
    QVERIFY(warning->text().contains("MD5"));
    QVERIFY(warning->width() <= Find<QWidget>("Panel5")->width());
    Algorithms()->setItemIndex(13);
    QVERIFY(!warning->isVisibleTo(&Main()));
    QVERIFY(Find<QWidget>("cmbAlgorithm_13")->toolTip().startsWith("Recommended: "));
  }

  void onlyASingleFileOpensOnDoubleClick() {
    DriveModel* model = Pane()->driveModel();
    SelectInPane({Path("a.txt")});
    QVERIFY(Pane()->mayOpen(model->indexOfPath(Path("a.txt"))));
    SelectInPane({Path("folder")});
    QVERIFY(!Pane()->mayOpen(model->indexOfPath(Path("folder"))));
    SelectInPane({Path("a.txt"), Path("b.txt")});
    QVERIFY(!Pane()->mayOpen(model->indexOfPath(Path("b.txt"))));
  }

  void selectionStaysAmongSiblings() {
    SelectInPane({Path("a.txt")});
    const QModelIndex inner = Pane()->driveModel()->indexOfPath(Path("folder/visible.txt"));
    Pane()->selectionModel()->select(inner,
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(Pane()->selectedPaths(), QStringList{Path("a.txt")});
  }

  void foldersAreSkippedUnlessWholeFoldersAreOn() {
    SelectInPane({Path("folder")});
    QString seen;
    ClickInNextModal("OKBtn", &seen);
    MenuEntry("Encryption1", 0)->trigger();
    // The message says what to do, and the log names the folder left out.
    QCOMPARE(seen, QString("No files selected to encrypt.\nTo encrypt the files inside a folder, turn on "
                           "\"Enable encrypting entire directories\" in Encryption Settings."));
    QVERIFY2(LogLines().contains("  " + QDir::toNativeSeparators(Path("folder")) +
                                 ": is a folder; skipped (turn on \"Enable encrypting entire directories\" in "
                                 "Encryption Settings to include the files inside it)"),
             qPrintable(LogLines().join('\n')));
    ClickInNextModal("OKBtn", &seen);
    MenuEntry("Encryption1", 1)->trigger();
    QCOMPARE(seen, QString("No files selected to decrypt.\nTo decrypt the files inside a folder, turn on "
                           "\"Enable encrypting entire directories\" in Encryption Settings."));

    Option("EncDirs")->setChecked(true);
    QStringList files;
    WhenModal([&](QWidget* modal) {
      files = DialogFiles();
      PartOf<QPushButton>(modal, "btnCancel")->click();
    });
    MenuEntry("Encryption1", 0)->trigger();
    files.sort();
    QCOMPARE(files, (QStringList{Path("folder/.hidden.txt"), Path("folder/inner/deep.txt"),
                                 Path("folder/visible.txt")}));
  }

  void encryptFromThePaneAndMarkTheContainer() {
    WriteFile(Path("secret.txt"), "my secret words");
    WriteFile(Path("two-bytes.txt"), "##");
    ShowFolder(dir_.path());
    SelectInPane({Path("secret.txt")});
    SourceActions()->setItemIndex(1);
    WhenModal([&](QWidget* dialog) {
      PartOf<QLineEdit>(dialog, "edPass1")->clear();
      PartOf<QLineEdit>(dialog, "edPass2")->clear();
      QTest::keyClicks(PartOf<QLineEdit>(dialog, "edPass1"), "pane");
      QTest::keyClicks(PartOf<QLineEdit>(dialog, "edPass2"), "pane");
      QTest::mouseClick(PartOf<QPushButton>(dialog, "btnEncrypt"), Qt::LeftButton);
      QTest::mouseClick(PartOf<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    });
    Command("pEncryptItems0")->trigger();
    // The authenticated format, chosen when nothing is stored.
    QVERIFY(ReadFile(Path("secret.txt")).startsWith("##$QA"));

    DriveModel* model = Pane()->driveModel();
    auto colourOf = [&](const QString& name, int column) {
      const QModelIndex item = model->indexOfPath(Path(name));
      return model->data(item.siblingAtColumn(column), Qt::ForegroundRole).value<QColor>();
    };
    QTRY_COMPARE(colourOf("secret.txt", 0), QColor(255, 0, 0));
    QCOMPARE(colourOf("secret.txt", 2), QColor(255, 0, 0));
    QVERIFY(
        model->data(model->indexOfPath(Path("secret.txt")), Qt::FontRole).value<QFont>().bold());
    QTest::qWait(100);
    QVERIFY(colourOf("two-bytes.txt", 0) != QColor(255, 0, 0));
  }

  void anEscapedFailureIsReportedAndTheProgramGoesOn() {
    // Deleting with nothing selected fails inside the command.
    Pane()->selectionModel()->clearSelection();
    QString reported;
    WhenModal([&](QWidget* modal) {
      PartOf<QPushButton>(modal, "OKBtn")->click();  // "Yes" to the confirmation
      WhenModal([&](QWidget* box) {
        reported = static_cast<QMessageBox*>(box)->text();
        box->close();
      });
    });
    Command("gToolsItems0")->trigger();
    QTRY_VERIFY(!reported.isEmpty());
    QVERIFY(Main().isVisible());
  }

  void backAndNextWalkTheFolderHistory() {
    Pane()->showPath(Path("folder"));
    Pane()->showPath(Path("folder/inner"));
    QVERIFY(Command("bLast")->isEnabled());
    Command("bLast")->trigger();
    QCOMPARE(Pane()->firstSelectedPath(), Path("folder"));
    QVERIFY(Command("bNext")->isEnabled());
    Command("bNext")->trigger();
    QCOMPARE(Pane()->firstSelectedPath(), Path("folder/inner"));
    QVERIFY(!Command("bNext")->isEnabled());

    Pane()->fillRecentMenu();
    QStringList entries, folders;
    for (QAction* entry : RecentMenu()->actions()) {
      entries.append(entry->text());
      if (entry->isSeparator() || entry->text() == "Clear List...") continue;
      folders.append(entry->data().toString());
      // A long path is cut at its end; what is shown is where it begins.
      const QString shown = QString(entry->text()).remove(QChar(0x2026));
      QVERIFY2(QDir::toNativeSeparators(entry->data().toString()).startsWith(shown), qPrintable(entry->text()));
    }
    QVERIFY2(folders.contains(Path("folder")), qPrintable(folders.join(" | ")));
    QVERIFY(!folders.contains(Path("folder/inner")));
    QVERIFY(!folders.contains(QString()));
    QCOMPARE(entries.last(), QString("Clear List..."));
    RecentMenu()->actions().last()->trigger();
    Pane()->fillRecentMenu();
    QVERIFY(RecentMenu()->isEmpty());
  }

  // The first folder a pane shows starts its history; nothing lies before
  // or after it.
  void aFreshPaneStartsItsHistoryWithTheFirstFolder() {
    BrowserPane pane;
    pane.showPath(Path("a.txt"));
    QCOMPARE(pane.currentFolder(), dir_.path());
    QVERIFY(!pane.canGoBack());
    QVERIFY(!pane.canGoForward());
    pane.showPath(Path("folder/visible.txt"));
    QCOMPARE(pane.currentFolder(), Path("folder"));
    QVERIFY(pane.canGoBack());
  }

  void renameInPlace() {
    WriteFile(Path("rename-me.txt"), "r");
    ShowFolder(dir_.path());
    SelectInPane({Path("rename-me.txt")});
    Pane()->edit(Pane()->currentIndex());
    auto* editor = Pane()->findChild<QLineEdit*>();
    QVERIFY(editor && editor->isVisible());
    editor->selectAll();
    QTest::keyClicks(editor, "renamed.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(QFile::exists(Path("renamed.txt")));
    QVERIFY(!QFile::exists(Path("rename-me.txt")));
  }

  void dropCopiesIntoAFolder() {
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath("dropped.txt");
    WriteFile(source, "dropped");
    DriveModel* model = Pane()->driveModel();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(source)});
    const QModelIndex folder = model->indexOfPath(Path("folder"));
    QVERIFY(model->canDropMimeData(&data, Qt::CopyAction, -1, -1, folder));
    QVERIFY(model->dropMimeData(&data, Qt::CopyAction, -1, -1, folder));
    QCOMPARE(ReadFile(Path("folder/dropped.txt")), QByteArray("dropped"));
    QVERIFY(QFile::exists(source));
    // The dragged items of the pane carry their paths.
    std::unique_ptr<QMimeData> dragged(model->mimeData({model->indexOfPath(Path("a.txt"))}));
    QVERIFY(dragged);
    QCOMPARE(dragged->urls(), QList<QUrl>{QUrl::fromLocalFile(Path("a.txt"))});
  }

  // Files dragged in from another program, as the pane receives them:
  // onto a folder they are copied (Ctrl or no key) or moved (Shift), and the
  // drag shows which; anywhere else in the pane or on the window they
  // become the selection and stay where they are.
  void dropsFromOutside_data() {
    QTest::addColumn<QString>("target");  // a folder of the pane, "file", "pane" or "window"
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("shownAction");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<bool>("sourceKept");
    QTest::newRow("folder, no key") << "folder" << int(Qt::NoModifier) << int(Qt::CopyAction) << true << true;
    QTest::newRow("folder, Ctrl") << "folder" << int(Qt::ControlModifier) << int(Qt::CopyAction) << true << true;
    QTest::newRow("folder, Shift") << "folder" << int(Qt::ShiftModifier) << int(Qt::MoveAction) << true << false;
    QTest::newRow("a file of the pane") << "file" << int(Qt::ShiftModifier) << int(Qt::CopyAction) << false << true;
    QTest::newRow("the window") << "window" << int(Qt::ShiftModifier) << int(Qt::CopyAction) << false << true;
  }
  void dropsFromOutside() {
    QFETCH(QString, target);
    QFETCH(int, modifiers);
    QFETCH(int, shownAction);
    QFETCH(bool, copied);
    QFETCH(bool, sourceKept);
    QTemporaryDir elsewhere;
    const QStringList sources{elsewhere.filePath("one.txt"), elsewhere.filePath("two.txt")};
    for (const QString& source : sources) WriteFile(source, QFileInfo(source).fileName().toUtf8());
    QVERIFY(QDir(dir_.path()).mkpath("inbox"));
    ShowFolder(dir_.path());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(sources[0]), QUrl::fromLocalFile(sources[1])});

    BrowserPane* pane = Pane();
    QWidget* receiver = pane->viewport();
    QPoint at(2, pane->viewport()->height() - 2);
    if (target == "window") {
      receiver = &Main();
      at = QPoint(Main().width() / 2, Main().height() - 5);
    } else {
      const QModelIndex item =
          pane->driveModel()->indexOfPath(Path(target == "folder" ? "inbox" : "c.txt"));
      pane->scrollTo(item);
      at = pane->visualRect(item).center();
    }
    const auto keys = Qt::KeyboardModifiers(modifiers);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(receiver, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(receiver, &move);
    QVERIFY(move.isAccepted());
    QCOMPARE(int(move.dropAction()), shownAction);
    QDropEvent drop(at, offered, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(receiver, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(int(drop.dropAction()), shownAction);

    for (const QString& source : sources) {
      const QString name = QFileInfo(source).fileName();
      QCOMPARE(QFile::exists(Path("inbox/" + name)), copied);
      QCOMPARE(QFile::exists(source), sourceKept);
      if (copied) QCOMPARE(ReadFile(Path("inbox/" + name)), name.toUtf8());
      QFile::remove(Path("inbox/" + name));
    }
    if (!copied) {
      QStringList selected = pane->selectedPaths();
      selected.sort();
      QCOMPARE(selected, sources);
    }
  }

  // "quillock PATH..." selects the paths, those after "--" whatever they
  // look like; one that does not exist is named in the status bar.
  void pathsOnTheCommandLineAreSelected() {
    const QString here = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_.path()));
    const QByteArray absolute = QFile::encodeName(Path("c.txt"));
    const char* const argv[] = {"quillock", "a.txt", "--", "-platform", absolute.constData()};
    const int separator = toolkitArgumentCount(5, argv);
    QCOMPARE(separator, 2);
    const QStringList paths = commandLinePaths(separator, argv) + commandLinePaths(5 - separator, argv + separator);
    QVERIFY(QDir::setCurrent(here));
    QCOMPARE(paths, (QStringList{Path("a.txt"), Path("-platform"), Path("c.txt")}));
    Main().selectItems(paths);
    QCOMPARE(Pane()->selectedPaths().size(), 2);
    QVERIFY(Pane()->selectedPaths().contains(Path("a.txt")));
    QVERIFY(Pane()->selectedPaths().contains(Path("c.txt")));
    QCOMPARE(Pane()->currentFolder(), dir_.path());
    QCOMPARE(Find<QStatusBar>("StatusBar1")->currentMessage(),
             "Not found: " + QDir::toNativeSeparators(Path("-platform")));
    QCOMPARE(toolkitArgumentCount(2, argv), 2);
  }

  void refreshKeepsSelectionAndOpenFolders() {
    SelectInPane({Path("b.txt")});
    Command("bRefresh")->trigger();
    QCOMPARE(Pane()->selectedPaths(), QStringList{Path("b.txt")});
    QVERIFY(Pane()->isExpanded(Pane()->driveModel()->indexOfPath(dir_.path())));
  }

  // A long folder scrolled half way: Refresh keeps the folder, the selection
  // and the scroll position, and shows a size changed outside the program.
  void refreshKeepsThePlaceAndShowsNewSizes() {
    QTemporaryDir long_;
    for (int i = 0; i < 120; ++i) WriteFile(long_.filePath(QString("row%1.txt").arg(i, 3, 10, QChar('0'))), "x");
    Main().resize(900, 560);
    ShowFolder(long_.path());
    const QString chosen = long_.filePath("row060.txt");
    SelectInPane({chosen});
    BrowserPane* pane = Pane();
    QScrollBar* bar = pane->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum() / 2 + 3);
    // The place is the line at the top of the view: other folders above it
    // (the system's temporary folder) may change meanwhile.
    auto topLine = [&] { return pane->filePath(pane->indexAt(QPoint(1, 1)).siblingAtColumn(0)); };
    const QString top = topLine();
    QVERIFY(top.startsWith(long_.path()));
    auto sizeText = [&] {
      return pane->driveModel()->indexOfPath(chosen).siblingAtColumn(1).data().toString();
    };
    const QString before = sizeText();
    WriteFile(chosen, QByteArray(5000, 'y'));
    Command("bRefresh")->trigger();
    QTRY_VERIFY2(sizeText() != before, qPrintable(sizeText()));
    QCOMPARE(pane->selectedPaths(), QStringList{chosen});
    QCOMPARE(pane->currentFolder(), long_.path());
    // Folders are read again in the background, moving rows as they come;
    // the top line is put back after each (later on a busy machine).
    QTRY_COMPARE(topLine(), top);
  }

  // The offscreen platform opens nothing, as a machine without a file
  // manager: Explorer says so and names the folder.
  void explorerSaysWhenNoFileManagerAnswers() {
    QUILLOCK_QT_LINUX_ONLY("Windows always has Explorer to open the folder, so no message comes");
    SelectInPane({Path("folder/visible.txt")});
    QString seen;
    ClickInNextModal("OKBtn", &seen);
    Command("bExplorer")->trigger();
    QVERIFY2(seen.contains(Path("folder")), qPrintable(seen));
  }

  // A screen reader finds a name for every control of the window.
  void everyControlHasAnAccessibleName() {
    const QStringList unnamed = accessibility_check::UnnamedControls(&Main());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
  }

  // Every Tab stop of the window looks different while it has the focus:
  // Tab walks the whole chain once, each stop seen with and without it.
  void everyTabStopShowsItsFocus() {
    Main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Main()));
    Pane()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Pane()));
    QTest::keyClick(Pane(), Qt::Key_Tab);  // styles show focus once the keyboard moves it
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != Pane());
    QStringList unseen;
    QList<QWidget*> visited;
    for (QWidget* stop = QApplication::focusWidget(); stop && !visited.contains(stop);) {
      visited.append(stop);
      const QImage focused = stop->grab().toImage();
      QTest::keyClick(stop, Qt::Key_Tab);
      QWidget* next = QApplication::focusWidget();
      if (next != stop && stop->grab().toImage() == focused)
        unseen.append(QString("%1 %2").arg(stop->metaObject()->className(), stop->objectName()));
      stop = next;
    }
    QVERIFY(visited.size() > 5);
    QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(", ")));
  }

  // Every shortcut runs its command from the pane, the way a person types it.
  void eachShortcutRunsItsCommand() {
    Opened opened;
    QDesktopServices::setUrlHandler("https", &opened, "open");
    QDesktopServices::setUrlHandler("http", &opened, "open");
    SelectInPane({Path("a.txt")});
    // Typed into the pane of the active window; the offscreen platform does
    // not hand the activation back after a dialog by itself.
    auto type = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
      Main().activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&Main()));
      Pane()->setFocus();
      QTest::qWait(20);
      QTest::keyClick(Pane(), key, modifiers);
    };

    bool decryptMode = false;
    int dialogs = 0;
    auto cancelPasswordDialog = [&](QWidget* modal) {
      ++dialogs;
      decryptMode = PassDialog().mode() == JobMode::Decrypt;
      PartOf<QPushButton>(modal, "btnCancel")->click();
    };
    WhenModal(cancelPasswordDialog);
    type(Qt::Key_E, Qt::ControlModifier);
    QTRY_COMPARE(dialogs, 1);
    QVERIFY(!decryptMode);
    WhenModal(cancelPasswordDialog);
    type(Qt::Key_D, Qt::ControlModifier);
    QTRY_COMPARE(dialogs, 2);
    QVERIFY(decryptMode);

    QString asked;
    ClickInNextModal("CancelBtn", &asked);
    type(Qt::Key_Delete);
    QVERIFY2(!asked.isEmpty(), "Delete asked nothing");
    QVERIFY(QFile::exists(Path("a.txt")));
    // In the message log the key deletes nothing.
    int deleteRuns = 0;
    auto deleteCounter = connect(Command("gToolsItems0"), &QAction::triggered, [&] { ++deleteRuns; });
    Main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Main()));
    Log()->setFocus();
    QTest::qWait(20);
    QTimer::singleShot(500, [] {  // a confirmation that should not be there
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    QTest::keyClick(Log(), Qt::Key_Delete);
    disconnect(deleteCounter);
    QCOMPARE(deleteRuns, 0);

    int reloads = 0;
    auto counter = connect(Pane()->driveModel(), &QAbstractItemModel::modelReset,
                           [&] { ++reloads; });
    type(Qt::Key_F5);
    disconnect(counter);
    QCOMPARE(reloads, 1);

    // F1 shows the help that comes with the program, the online help a
    // button away; nothing is opened in a browser for it.
    type(Qt::Key_F1);
    auto* help = Main().findChild<QDialog*>("frmHelp");
    QVERIFY(help && help->isVisible());
    const QString shown = PartOf<QTextBrowser>(help, "HelpText")->toPlainText();
    QVERIFY2(shown.contains("What shredding can and cannot do."), qPrintable(shown.left(200)));
    QVERIFY(opened.urls.isEmpty());
    PartOf<QPushButton>(help, "btnHelpFormat")->click();
    QVERIFY(PartOf<QTextBrowser>(help, "HelpText")->toPlainText().contains("Argon2id"));
    PartOf<QPushButton>(help, "btnOnlineHelp")->click();
    QCOMPARE(opened.urls, QList<QUrl>{QUrl(onlineHelpAddress())});
    help->close();
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");

    // The menus show the shortcuts.
    QCOMPARE(MenuEntry("Encryption1", 0)->shortcut(), QKeySequence("Ctrl+E"));
    QVERIFY(Find<QMenu>("Encryption1")->actions().contains(Command("pEncryptItems0")));

    type(Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!Main().isVisible());
    EndProgram();
    StartProgram();
    ShowFolder(dir_.path());
  }

  // Runs last: Esc closes the window, even from an edit in progress, and
  // the stored choices come back in the next start.
  void escClosesAndTheChoicesComeBack() {
    Algorithms()->setItemIndex(11);
    SourceActions()->setItemIndex(2);
    SelectInPane({Path("c.txt")});
    Pane()->edit(Pane()->currentIndex());
    auto* editor = Pane()->findChild<QLineEdit*>();
    QVERIFY(editor && editor->isVisible());
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(!Main().isVisible());
    EndProgram();

    StartProgram();
    QCOMPARE(Algorithms()->itemIndex(), 11);
    QCOMPARE(SourceActions()->itemIndex(), 2);
    // At start the group bar and the menu offer Object Properties alike.
    auto* groupButton = Main().findChild<QToolButton*>("gToolsItems3Button");
    QVERIFY(groupButton);
    QAction* menuEntry = nullptr;
    for (QAction* entry : Find<QMenu>("File1")->actions())
      if (entry->text().remove('&') == "Object Properties") menuEntry = entry;
    QVERIFY(menuEntry);
    QCOMPARE(menuEntry->isEnabled(), groupButton->isEnabled());
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
