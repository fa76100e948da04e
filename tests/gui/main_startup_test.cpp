// The real program on a real X server: build/quillock starts on Xvfb and
// shows its main window under its title.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class StartupTest : public QObject {
  Q_OBJECT

  static QString FreeDisplay() {
    for (int n = 151; n < 200; ++n)
      if (!QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(n)) &&
          !QFileInfo::exists(QString("/tmp/.X%1-lock").arg(n)))
        return QString(":%1").arg(n);
    return {};
  }

  static QString WindowTree(const QString& display) {
    QProcess tree;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    tree.setProcessEnvironment(environment);
    tree.start("xwininfo", {"-root", "-tree"});
    tree.waitForFinished(5000);
    return QString::fromLocal8Bit(tree.readAllStandardOutput());
  }

 private slots:
  void showsTheMainWindowOnAnXServer() {
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../../quillock");
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("xwininfo").isEmpty())
      QSKIP("needs Xvfb and xwininfo (packages xvfb, x11-utils)");

    const QString display = FreeDisplay();
    QVERIFY(!display.isEmpty());
    QProcess server;
    server.start("Xvfb", {display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    QVERIFY(server.waitForStarted());
    const QString socket = "/tmp/.X11-unix/X" + display.mid(1);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 10000);

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    QProcess quillock;
    quillock.setProcessEnvironment(environment);
    quillock.start(program, {});
    QVERIFY(quillock.waitForStarted());

    QTRY_VERIFY_WITH_TIMEOUT(WindowTree(display).contains("\"Quillock v2.1\""), 20000);
    QCOMPARE(quillock.state(), QProcess::Running);

    quillock.terminate();
    if (!quillock.waitForFinished(5000)) quillock.kill();
    server.terminate();
    if (!server.waitForFinished(5000)) server.kill();
  }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "main_startup_test.moc"
