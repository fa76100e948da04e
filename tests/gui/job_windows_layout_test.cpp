// The password dialog and the shred window on screens of different sizes,
// scales and fonts: they open inside the available area, nothing overlaps
// or is cut; every control has an accessible name and description, the
// password labels are tied to their fields, and every Tab stop shows its
// focus.
//
// A scale factor and a screen size are fixed when the application starts,
// so each screen is checked in a child run of this program.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

#include "desktop/common/message_dialog.h"
#include "desktop/jobs/password_dialog.h"
#include "desktop/jobs/shred_window.h"
#ifdef QUILLOCK_KEYS
#include "jobs/key_store.h"
#include "keys_test_support.h"
#endif
#include "system_skips.h"
#include "window_parts.h"

using quillock::JobMode;
using quillock::PasswordDialog;
using quillock::ShredWindow;
using test_support::PartOf;

namespace {

constexpr const char* kChildFont = "QUILLOCK_LAYOUT_FONT_POINTS";

bool IsControl(const QWidget* widget) {
  return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
         qobject_cast<const QProgressBar*>(widget) || qobject_cast<const QGroupBox*>(widget);
}

QString NameOf(const QWidget* widget) {
  return widget->objectName().isEmpty() ? QString(widget->metaObject()->className()) : widget->objectName();
}

// Problems of one shown window: outside the screen's free area, children
// that overlap, and fixed texts, fields and buttons smaller than they ask.
QStringList LayoutProblems(QWidget* window, const QString& state) {
  QStringList problems;
  const QRect free = window->screen()->availableGeometry();
  if (!free.contains(window->frameGeometry()))
    problems << QString("%1 (%2): %3,%4 %5x%6 outside %7x%8")
                    .arg(NameOf(window), state)
                    .arg(window->frameGeometry().x())
                    .arg(window->frameGeometry().y())
                    .arg(window->frameGeometry().width())
                    .arg(window->frameGeometry().height())
                    .arg(free.width())
                    .arg(free.height());
  QList<QWidget*> parents{window};
  parents += window->findChildren<QWidget*>();
  for (QWidget* parent : parents) {
    QList<QWidget*> shown;
    for (QObject* child : parent->children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      if (widget && !widget->isWindow() && widget->isVisibleTo(window)) shown << widget;
    }
    for (int i = 0; i < shown.size(); ++i)
      for (int j = i + 1; j < shown.size(); ++j)
        if (shown[i]->geometry().intersects(shown[j]->geometry()))
          problems << QString("%1: %2 overlaps %3").arg(state, NameOf(shown[i]), NameOf(shown[j]));
    if (parent == window || parent->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) continue;
    const QSize wanted = parent->minimumSizeHint();
    auto* label = qobject_cast<QLabel*>(parent);
    const bool cut = label && label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                                : parent->width() < wanted.width() || parent->height() < wanted.height();
    if (cut && parent->isVisibleTo(window))
      problems << QString("%1: %2 is cut (%3x%4 for %5x%6)")
                      .arg(state, NameOf(parent))
                      .arg(parent->width())
                      .arg(parent->height())
                      .arg(wanted.width())
                      .arg(wanted.height());
  }
  return problems;
}

// The dialog as a job shows it: the recommended algorithm's long caption,
// or a legacy one with its warning, what becomes of the sources, and the
// longest progress text, which must be read whole.
QStringList PassDialogProblems(bool decrypt, int algorithm, const quillock::KeyStore* keys = nullptr) {
  quillock::MessageDialog messages;
  PasswordDialog dialog(messages);
  if (keys != nullptr) dialog.useKeys(*keys);
  quillock::JobChoices choices;
  choices.algorithmIndex = algorithm;
  const std::string_view caption = quillock::AlgorithmTable()[std::size_t(algorithm)].caption;
  choices.algorithmCaption = QString::fromUtf8(caption.data(), qsizetype(caption.size()));
  choices.sourceAction = quillock::SourceFileAction::Shred;
  dialog.setJob({"/a", "/b"}, decrypt ? JobMode::Decrypt : JobMode::Encrypt, choices);
  // To recipients, the address book's list stands where the passwords were.
  if (keys != nullptr) PartOf<QRadioButton>(&dialog, "rbRecipients")->setChecked(true);
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog)) return {"the password dialog was not shown"};
  const QSize before = dialog.size();
  // A long name during a job is cut, it does not widen the dialog.
  PartOf<QLabel>(&dialog, "labCurrent")->setText("Encrypting: " + QString(300, 'w') + ".txt");
  QLabel* detail = PartOf<QLabel>(&dialog, "labProgressDetail");
  detail->setText("100% of file, 100% of all, 1138.9 MB/s, done in 59 min 59 s");
  QCoreApplication::processEvents();
  const QString state = QString("%1, algorithm %2%3")
                            .arg(decrypt ? "decrypt" : "encrypt")
                            .arg(algorithm)
                            .arg(keys != nullptr ? ", to recipients" : "");
  QStringList problems = LayoutProblems(&dialog, state);
  if (dialog.size() != before) problems << "a long file name changed the dialog's size";
  if (detail->fontMetrics().horizontalAdvance(detail->text()) > detail->contentsRect().width())
    problems << state + ": the last progress text is cut";
  return problems;
}

QStringList ShredWindowProblems() {
  ShredWindow window;
  PartOf<QLabel>(&window, "labFolder")->setText("Folder: /" + QString(40, 'f') + "/" + QString(40, 'g') + "/");
  PartOf<QLabel>(&window, "labTitle")->setText("File: " + QString(200, 'n'));
  PartOf<QLabel>(&window, "labMetod")->setText("Wiping Method DOD 5220-22M  (pass 2)");
  PartOf<QLabel>(&window, "labProgressDetail")->setText("45% of file, 30% of all, 85.3 MB/s, 12 min 05 s left");
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return {"the shred window was not shown"};
  return LayoutProblems(&window, "shred");
}

// The child run: prints what is wrong, returns 0 when nothing is.
int CheckLayoutsHere(int argc, char** argv) {
  QApplication app(argc, argv);
  QFont font = QApplication::font();
  font.setPointSize(qEnvironmentVariableIntValue(kChildFont));
  QApplication::setFont(font);
  QStringList problems = PassDialogProblems(false, quillock::kAuthenticatedIndex);
  problems += PassDialogProblems(false, 0);
  problems += PassDialogProblems(true, quillock::kAuthenticatedIndex);
#ifdef QUILLOCK_KEYS
  QTemporaryDir keyFolder;
  const quillock::KeyStore keys(keys_test::KeptKeyAndBook(keyFolder.path()));
  problems += PassDialogProblems(false, quillock::kAuthenticatedIndex, &keys);
#endif
  problems += ShredWindowProblems();
  for (const QString& problem : problems) std::fprintf(stderr, "%s\n", qPrintable(problem));
  return problems.isEmpty() ? 0 : 1;
}

}  // namespace

class JobWindowsLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void fitsEveryScreen_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<int>("points");
    QTest::newRow("1366x768") << 1366 << 768 << "1" << 9;
    QTest::newRow("1366x768 at 2x") << 1366 << 768 << "2" << 9;
    QTest::newRow("1366x768 at 1.5x (144 DPI)") << 1366 << 768 << "1.5" << 9;
    QTest::newRow("1024x600") << 1024 << 600 << "1" << 9;
    QTest::newRow("1366x768, 14 pt") << 1366 << 768 << "1" << 14;
    QTest::newRow("1024x600, 14 pt") << 1024 << 600 << "1" << 14;
  }

  void fitsEveryScreen() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, scale);
    QFETCH(int, points);
    QTemporaryDir dir;
    const QString config = dir.filePath("screen.json");
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QJsonObject screen{{"name", "screen"}, {"x", 0},           {"y", 0},  {"width", width},
                             {"height", height}, {"logicalDpi", 96}, {"dpr", 1}};
    file.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson());
    file.close();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The platform's options are separated by colons, so a path with a
    // drive letter would be cut there: the child finds the file in its own
    // working folder instead.
    environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=screen.json");
    environment.insert("QT_SCALE_FACTOR", scale);
    environment.insert(kChildFont, QString::number(points));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(dir.path());
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray said = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, said.constData());
  }

  // Every control, in both modes of the dialog and in the shred window, has
  // a name and a description for screen readers.
  void everyControlIsNamed() {
    quillock::MessageDialog messages;
    PasswordDialog dialog(messages);
    ShredWindow shred;
    QStringList missing;
    auto check = [&missing](QWidget* window) {
      for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!IsControl(widget)) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (accessible == nullptr || accessible->text(QAccessible::Name).isEmpty()) missing << NameOf(widget) + " name";
        if (widget->accessibleDescription().isEmpty()) missing << NameOf(widget) + " description";
      }
    };
    for (JobMode mode : {JobMode::Encrypt, JobMode::Decrypt}) {
      dialog.setJob({}, mode, {});
      dialog.show();
      check(&dialog);
      dialog.hide();
    }
    check(&shred);
    QCOMPARE(missing, QStringList());
    QCOMPARE(PartOf<QLabel>(&dialog, "Label1")->buddy(), PartOf<QWidget>(&dialog, "edPass1"));
    QCOMPARE(PartOf<QLabel>(&dialog, "Label2")->buddy(), PartOf<QWidget>(&dialog, "edPass2"));
    QCOMPARE(QAccessible::queryAccessibleInterface(PartOf<QWidget>(&dialog, "btnEncrypt"))->text(QAccessible::Name),
             QString("Decrypt"));
  }

  // Tab visits the fields and buttons in order, and the dialog looks
  // different at each stop: wherever the focus is, it shows.
  void everyTabStopShowsItsFocus() {
    quillock::MessageDialog messages;
    PasswordDialog dialog(messages);
    dialog.setJob({}, JobMode::Encrypt, {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    const QList<QWidget*> expected{PartOf<QWidget>(&dialog, "edPass1"), PartOf<QWidget>(&dialog, "edPass2"),
                                   PartOf<QWidget>(&dialog, "btnEncrypt"), PartOf<QWidget>(&dialog, "btnCancel")};
    expected.first()->setFocus();
    QList<QWidget*> visited;
    QList<QImage> looks;
    for (int i = 0; i < expected.size(); ++i) {
      QCoreApplication::processEvents();
      visited << QApplication::focusWidget();
      looks << dialog.grab().toImage();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, expected);
    QCOMPARE(QApplication::focusWidget(), expected.first());
    for (int i = 0; i < looks.size(); ++i)
      for (int j = i + 1; j < looks.size(); ++j)
        QVERIFY2(looks[i] != looks[j], qPrintable(NameOf(expected[i]) + " looks like " + NameOf(expected[j])));
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet(kChildFont)) return CheckLayoutsHere(argc, argv);
  QApplication app(argc, argv);
  JobWindowsLayoutTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "job_windows_layout_test.moc"
