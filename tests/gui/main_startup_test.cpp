// The real program on a real X server with a window manager: build/quillock
// starts on Xvfb under openbox, shows its main window under its title, fits
// the screen at 1x and 2x on small screens, and takes a file dragged in from
// a second program. At 2x and at 144 DPI every control a job needs lies in
// sight without scrolling, and the pane shows whole Name and Type columns.

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <memory>

#include "main_test_support.h"
#include "system_skips.h"

namespace {

QString BuildFile(const QString& relative) {
  return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(relative);
}

void Stop(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(2000);
  }
}

// An X server of the given size with a window manager, for one test.
class XSession {
 public:
  ~XSession() {
    for (auto it = clients_.rbegin(); it != clients_.rend(); ++it) Stop(**it);
    Stop(windowManager_);
    Stop(server_);
  }

  // The server picks a free display itself and names it on its output.
  bool Start(const QString& screen) {
    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", screen + "x24", "-nolisten", "tcp"});
    if (!server_.waitForStarted()) return false;
    QByteArray number;
    for (QDeadlineTimer deadline(20000); !number.endsWith('\n') && !deadline.hasExpired() &&
                                         server_.state() == QProcess::Running;) {
      server_.waitForReadyRead(500);
      number += server_.readAllStandardOutput();
    }
    if (!number.endsWith('\n')) return false;
    display_ = ":" + QString::fromLatin1(number.trimmed());
    windowManager_.setProcessEnvironment(Environment());
    windowManager_.start("openbox", {"--sm-disable"});
    if (!windowManager_.waitForStarted()) return false;
    QTest::qWait(500);  // openbox takes the screen over
    return true;
  }

  QProcessEnvironment Environment(const QStringList& extra = {}) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display_);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("QT_SCALE_FACTOR");
    for (const QString& pair : extra)
      environment.insert(pair.section('=', 0, 0), pair.section('=', 1));
    return environment;
  }

  // Starts a program on this server; it is stopped with the session.
  QProcess* Run(const QString& program, const QStringList& arguments,
                const QStringList& environment = {}) {
    clients_.push_back(std::make_unique<QProcess>());
    QProcess* process = clients_.back().get();
    process->setProcessEnvironment(Environment(environment));
    process->start(program, arguments);
    process->waitForStarted();
    return process;
  }

  // Output of a tool run on this server (xwininfo, xdotool).
  QString Tool(const QString& program, const QStringList& arguments) const {
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start(program, arguments);
    if (!tool.waitForFinished(5000)) {
      tool.kill();
      tool.waitForFinished(1000);
      return {};
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
  }

  bool WaitForWindow(const QString& title, int timeoutMs = 30000) const {
    for (QDeadlineTimer deadline(timeoutMs); !deadline.hasExpired(); QTest::qWait(200))
      if (Tool("xwininfo", {"-root", "-tree"}).contains("\"" + title + "\"")) return true;
    return false;
  }

  // The window's client area on the screen and its frame's top-left corner.
  struct Placement {
    QRect client;
    QPoint frameTopLeft;
  };
  Placement PlacementOf(const QString& title) const {
    const QString info = Tool("xwininfo", {"-name", title});
    auto number = [&](const char* label) {
      const QRegularExpression pattern(QString("%1:\\s+(-?\\d+)").arg(QLatin1String(label)));
      return pattern.match(info).captured(1).toInt();
    };
    const QRect client(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                       number("Width"), number("Height"));
    const QPoint frame = client.topLeft() - QPoint(number("Relative upper-left X"),
                                                   number("Relative upper-left Y"));
    return {client, frame};
  }

 private:
  QProcess server_;
  QProcess windowManager_;
  std::vector<std::unique_ptr<QProcess>> clients_;
  QString display_;
};

bool HaveXTools() {
  for (const char* tool : {"Xvfb", "openbox", "xwininfo", "xdotool"})
    if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) return false;
  return true;
}

const QString kTitle = QStringLiteral("Quillock v2.1");
constexpr const char* kLayoutChild = "QUILLOCK_MAIN_LAYOUT_CHILD";

// Where the control shows on the screen: its rectangle cut by every widget
// it sits in (a scroll area's viewport hides what is scrolled off).
QRect ShownPart(const QWidget* control) {
  QRect shown(control->mapToGlobal(QPoint(0, 0)), control->size());
  for (const QWidget* holder = control->parentWidget(); holder; holder = holder->parentWidget())
    shown &= QRect(holder->mapToGlobal(QPoint(0, 0)), holder->size());
  return shown;
}

QString Describe(const QRect& rect) {
  return QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QStringList HiddenJobControls(quillock::MainWindow& window) {
  QList<QWidget*> controls;
  for (const char* group : {"cmbAlgorithm", "rdSource"})
    for (QAbstractButton* button : test_support::PartOf<QWidget>(&window, group)->findChildren<QAbstractButton*>())
      controls << button;
  for (const char* command : {"pEncryptItems0", "pEncryptItems1"}) {
    const auto* action = test_support::PartOf<QAction>(&window, command);
    for (QToolButton* button : window.findChildren<QToolButton*>())
      if (button->defaultAction() == action) controls << button;
  }
  QStringList problems;
  if (controls.size() < 14 + 3 + 2) problems << QString("only %1 job controls found").arg(controls.size());
  for (QWidget* control : controls) {
    const QRect whole(control->mapToGlobal(QPoint(0, 0)), control->size());
    const QRect shown = ShownPart(control);
    const QString name = control->objectName().isEmpty() ? control->property("text").toString() : control->objectName();
    if (!control->isVisible() || shown != whole || control->width() < control->sizeHint().width())
      problems << QString("%1 shows %2 of %3 (wants %4 wide)")
                      .arg(name, Describe(shown), Describe(whole))
                      .arg(control->sizeHint().width());
  }
  return problems;
}

// The Name and Type columns lie inside the pane, each as wide as its heading.
QStringList CutColumns(quillock::MainWindow& window) {
  auto* pane = test_support::PartOf<QTreeView>(&window, "TV");
  QHeaderView* header = pane->header();
  QStringList problems;
  for (int column : {0, 2}) {
    const int left = header->sectionViewportPosition(column);
    const int right = left + header->sectionSize(column);
    const QString caption = pane->model()->headerData(column, Qt::Horizontal).toString();
    if (left < 0 || right > pane->viewport()->width() || header->sectionSize(column) < header->sectionSizeHint(column))
      problems << QString("column %1 spans %2..%3 of %4 (its heading wants %5)")
                      .arg(caption)
                      .arg(left)
                      .arg(right)
                      .arg(pane->viewport()->width())
                      .arg(header->sectionSizeHint(column));
  }
  return problems;
}

// The child run on the X server: the program's windows as the program makes
// them; prints what is out of sight and returns 0 when nothing is.
int CheckMainLayoutHere(int argc, char** argv) {
  QApplication app(argc, argv);
  test_support::UsePrivateSettings();
  test_support::CreateProgram();
  quillock::MainWindow& window = test_support::Main();
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fprintf(stderr, "the main window was not shown\n");
    return 1;
  }
  QTest::qWait(1000);  // the window manager places the frame, the pane reads its folders
  QStringList problems;
  const QRect free = window.screen()->availableGeometry();
  if (!free.contains(window.geometry()))
    problems << QString("the window %1 is outside %2").arg(Describe(window.geometry()), Describe(free));
  problems += HiddenJobControls(window);
  problems += CutColumns(window);
  for (const QString& problem : problems) std::fprintf(stderr, "%s\n", qPrintable(problem));
  test_support::EndProgram();
  return problems.isEmpty() ? 0 : 1;
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

  const QString program_ = BuildFile("../../quillock");
  QTemporaryDir home_;

  QStringList ProgramEnvironment(const QString& scale = "1") const {
    return {"XDG_CONFIG_HOME=" + home_.filePath("config"), "HOME=" + home_.path(),
            "QT_SCALE_FACTOR=" + scale};
  }

 private slots:
  void initTestCase() {
    QUILLOCK_QT_LINUX_ONLY("the program on an X server (Xvfb, openbox, xwininfo, xdotool)");
    QVERIFY2(QFileInfo(program_).isExecutable(), qPrintable(program_));
    if (!HaveXTools())
      QSKIP("needs Xvfb, openbox, xwininfo and xdotool (scripts/install-deps.sh installs them)");
  }

  // The window appears on the X server; an option of the toolkit goes to
  // the toolkit (-platform offscreen keeps the window off the server).
  void showsTheMainWindowOnAnXServer() {
    XSession x;
    QVERIFY(x.Start("1024x768"));
    QProcess* offscreen = x.Run(program_, {"-platform", "offscreen", home_.path()}, ProgramEnvironment());
    QVERIFY(!x.WaitForWindow(kTitle, 4000));
    QCOMPARE(offscreen->state(), QProcess::Running);
    QProcess* quillock = x.Run(program_, {home_.path(), "--", "-platform"}, ProgramEnvironment());
    QVERIFY2(x.WaitForWindow(kTitle), "no window titled \"Quillock v2.1\" appeared");
    QCOMPARE(quillock->state(), QProcess::Running);
  }

  void theMainWindowFitsTheScreen_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("scale");
    QTest::newRow("1366x768 at 2x") << "1366x768" << "2";
    QTest::newRow("1024x600") << "1024x600" << "1";
    QTest::newRow("1366x768") << "1366x768" << "1";
  }
  void theMainWindowFitsTheScreen() {
    QFETCH(QString, screen);
    QFETCH(QString, scale);
    XSession x;
    QVERIFY(x.Start(screen));
    x.Run(program_, {}, ProgramEnvironment(scale));
    QVERIFY(x.WaitForWindow(kTitle));
    QTest::qWait(500);  // the window manager places the frame
    const XSession::Placement placement = x.PlacementOf(kTitle);
    const QRect screenArea(QPoint(0, 0), QSize(screen.section('x', 0, 0).toInt(),
                                               screen.section('x', 1, 1).toInt()));
    const QString seen = QString("client %1,%2 %3x%4, frame at %5,%6")
                             .arg(placement.client.x()).arg(placement.client.y())
                             .arg(placement.client.width()).arg(placement.client.height())
                             .arg(placement.frameTopLeft.x()).arg(placement.frameTopLeft.y());
    QVERIFY2(placement.client.width() > 0, qPrintable(seen));
    QVERIFY2(screenArea.contains(placement.client), qPrintable(seen));
    QVERIFY2(screenArea.contains(placement.frameTopLeft), qPrintable(seen));
  }

  // The password dialog on a short screen at twice the scale, under a real
  // window manager: its title bar and its whole client area are on the
  // screen (centred on the main window it once put its title bar above it).
  void thePasswordDialogIsPlacedOnTheScreen_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("scale");
    QTest::newRow("1366x768 at 2x") << "1366x768" << "2";
    QTest::newRow("1366x768 at 1.5x") << "1366x768" << "1.5";
    QTest::newRow("1024x600") << "1024x600" << "1";
  }
  void thePasswordDialogIsPlacedOnTheScreen() {
    QFETCH(QString, screen);
    QFETCH(QString, scale);
    XSession x;
    QVERIFY(x.Start(screen));
    const QString file = home_.filePath("placed.txt");
    {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("placed");
    }
    x.Run(program_, {file}, ProgramEnvironment(scale));
    QVERIFY(x.WaitForWindow(kTitle));
    QTest::qWait(1000);
    x.Tool("xdotool", {"search", "--name", kTitle, "windowactivate", "--sync"});
    x.Tool("xdotool", {"key", "ctrl+e"});
    const QString dialogTitle = QStringLiteral("    Encrypt Files");
    QVERIFY2(x.WaitForWindow(dialogTitle, 10000), "the password dialog did not appear");
    QTest::qWait(500);  // the window manager places the frame
    const XSession::Placement placement = x.PlacementOf(dialogTitle);
    const QRect screenArea(QPoint(0, 0), QSize(screen.section('x', 0, 0).toInt(),
                                               screen.section('x', 1, 1).toInt()));
    const QString seen = QString("client %1,%2 %3x%4, frame at %5,%6")
                             .arg(placement.client.x()).arg(placement.client.y())
                             .arg(placement.client.width()).arg(placement.client.height())
                             .arg(placement.frameTopLeft.x()).arg(placement.frameTopLeft.y());
    QVERIFY2(placement.client.width() > 0, qPrintable(seen));
    QVERIFY2(screenArea.contains(placement.client), qPrintable(seen));
    QVERIFY2(screenArea.contains(placement.frameTopLeft), qPrintable(seen));
    QFile::remove(file);
  }

  void everyJobControlIsInSight_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("1366x768 at 2x") << "1366x768" << QStringList{"QT_SCALE_FACTOR=2"};
    QTest::newRow("1366x768 at 144 DPI") << "1366x768" << QStringList{"QT_FONT_DPI=144"};
    QTest::newRow("1366x768") << "1366x768" << QStringList{};
  }
  void everyJobControlIsInSight() {
    QFETCH(QString, screen);
    QFETCH(QStringList, environment);
    XSession x;
    QVERIFY(x.Start(screen));
    QProcess* child = x.Run(QCoreApplication::applicationFilePath(), {},
                            environment + QStringList{QString(kLayoutChild) + "=1", "HOME=" + home_.path()});
    QVERIFY(child->waitForFinished(60000));
    const QByteArray said = child->readAllStandardError();
    QVERIFY2(child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0, said.constData());
  }

  // A second program drags a file onto the pane; the pane takes it (it
  // becomes the selection), which the dragging program hears as a copy.
  void aDragFromAnotherProgramIsAccepted() {
    XSession x;
    QVERIFY(x.Start("1366x768"));
    const QString file = home_.filePath("dragged.txt");
    {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("dragged");
    }
    x.Run(program_, {}, ProgramEnvironment());
    QVERIFY(x.WaitForWindow(kTitle));
    QProcess* source = x.Run(BuildFile("drag_source"), {file});
    QVERIFY(x.WaitForWindow("Quillock drag source"));
    QTest::qWait(1500);  // both windows mapped and placed

    const QRect from = x.PlacementOf("Quillock drag source").client;
    const QRect window = x.PlacementOf(kTitle).client;
    // Below the drives, in the pane's empty part: no folder takes the file.
    const QPoint to(window.left() + window.width() * 45 / 100,
                    window.top() + window.height() * 60 / 100);
    // One xdotool run presses, moves in steps and releases; the toolkits
    // need a moment between the steps to follow the drag.
    auto xy = [](QPoint at) { return QStringList{QString::number(at.x()), QString::number(at.y())}; };
    QStringList steps = QStringList{"mousemove"} + xy(from.center()) +
                        QStringList{"sleep", "0.2", "mousedown", "1", "sleep", "0.4"};
    for (int step = 1; step <= 12; ++step)
      steps << "mousemove" << xy(from.center() + (to - from.center()) * step / 12) << "sleep" << "0.15";
    steps << "mousemove" << xy(to + QPoint(3, 3)) << "sleep" << "0.2" << "mouseup" << "1";
    x.Tool("xdotool", steps);
    const bool ended = source->waitForFinished(10000);
    QVERIFY2(ended, source->readAllStandardError().constData());
    const QString answer = QString::fromLocal8Bit(source->readAllStandardOutput()).trimmed();
    QCOMPARE(answer, QString("drop %1").arg(int(Qt::CopyAction)));
    QVERIFY(QFile::exists(file));
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet(kLayoutChild)) return CheckMainLayoutHere(argc, argv);
  QCoreApplication app(argc, argv);
  StartupTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}
#include "main_startup_test.moc"
