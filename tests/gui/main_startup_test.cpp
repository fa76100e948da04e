// The real program on a real X server: build/quillock starts on Xvfb and
// shows its main window under its title.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class StartupTest : public QObject {
  Q_OBJECT

  static QString WindowTree(const QString& display) {
    QProcess tree;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    tree.setProcessEnvironment(environment);
    tree.start("xwininfo", {"-root", "-tree"});
    if (!tree.waitForFinished(3000)) {
      tree.kill();
      tree.waitForFinished(1000);
      return {};
    }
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

    // The server picks a free display itself and names it on its output.
    QProcess server;
    server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    QVERIFY(server.waitForStarted());
    QDeadlineTimer serverDeadline(20000);
    QByteArray number;
    while (!number.endsWith('\n') && !serverDeadline.hasExpired() &&
           server.state() == QProcess::Running) {
      server.waitForReadyRead(500);
      number += server.readAllStandardOutput();
    }
    QVERIFY2(number.endsWith('\n'), "Xvfb named no display");
    const QString display = ":" + QString::fromLatin1(number.trimmed());

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    QProcess quillock;
    quillock.setProcessEnvironment(environment);
    quillock.start(program, {});
    QVERIFY(quillock.waitForStarted());

    bool shown = false;
    for (QDeadlineTimer deadline(30000); !shown && !deadline.hasExpired();) {
      shown = WindowTree(display).contains("\"Quillock v2.1\"");
      if (!shown) QTest::qWait(200);
    }
    const bool stillRunning = quillock.state() == QProcess::Running;

    quillock.terminate();
    if (!quillock.waitForFinished(5000)) quillock.kill();
    server.terminate();
    if (!server.waitForFinished(5000)) server.kill();
    QVERIFY2(shown, "no window titled \"Quillock v2.1\" appeared");
    QVERIFY(stillRunning);
  }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "main_startup_test.moc"
