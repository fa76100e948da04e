// The Help commands, the about box and the shell calls behind them. The
// addresses reach QDesktopServices, whose handlers the test takes over, so no
// browser starts.

#include <QDesktopServices>
#include <QDialog>
#include <QEnterEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QtTest>

#include "desktop/common/link_label.h"
#include "desktop/common/message_dialog.h"
#include "desktop/common/properties_dialog.h"
#include "desktop/common/shell.h"
#include "desktop/main/about_dialog.h"
#include "desktop/main/help_links.h"
#include "window_parts.h"
#include "windows_test_support.h"

using quillock::AboutDialog;
using quillock::LinkLabel;
using quillock::MessageBoxes;
using test_support::PartOf;
using windows_test::ModalAnswerer;

// Receives what the shell is asked to open.
class Opened : public QObject {
  Q_OBJECT

 public:
  // Grows by one entry per handled address, in call order, so comparing the whole list also
  // catches an address opened twice or in the wrong order.
  QList<QUrl> urls;

 public slots:
  // QDesktopServices finds this slot by the string "open" given to setUrlHandler. It has to remain
  // a slot taking a single QUrl, because a rename would only show at run time.
  void open(const QUrl& url) { urls << url; }
};

// The tests share one recorder and one message dialog. Handlers are installed once for the whole
// run, so a test that removes them has to put them back before it ends.
class AboutHelpTest : public QObject {
  Q_OBJECT

 private:
  Opened opened_;
  const QString root_ = QStringLiteral(QUILLOCK_WEB_SITE_ROOT);
  std::unique_ptr<quillock::MessageDialog> messages_;

 private slots:
  void initTestCase() {
    // "file" is taken over as well, so paths passed to shellOpen land in the recorder like the web
    // and mail addresses do.
    for (const char* scheme : {"http", "https", "mailto", "file"})
      QDesktopServices::setUrlHandler(QLatin1String(scheme), &opened_, "open");
    // No file manager to ask: the properties window is our own.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    messages_ = std::make_unique<quillock::MessageDialog>();
  }
  void cleanupTestCase() { messages_.reset(); }
  // Runs before each test and each data row, so a recorded list holds only what the current one
  // opened.
  void init() { opened_.urls.clear(); }

  void versionComesFromTheBuild() {
    QCOMPARE(quillock::fileVersionText(), QStringLiteral("2.1.0.104"));
    QVERIFY(quillock::updateAddress(quillock::fileVersionText()).endsWith("/updates.php?ver=2.1.0.104"));
    // An empty version still yields the ver= parameter, with nothing after it.
    QVERIFY(quillock::updateAddress(QString()).endsWith("/updates.php?ver="));
    // Page addresses are formed as root + "/help.php", so a trailing slash in the configured root
    // would give a double slash.
    QVERIFY(!root_.endsWith(u'/'));
  }

  // The command column is an index into the array in commandsOpenTheirAddresses: row "Check for
  // updates" holds 2, which picks checkForUpdates there. Rows and array have to be reordered
  // together.
  void commandsOpenTheirAddresses_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("address");
    const QString root = QStringLiteral(QUILLOCK_WEB_SITE_ROOT);
    QTest::newRow("Online Help") << 0 << root + "/help.php";
    QTest::newRow("Learn more") << 1 << root + "/about_encryption.php";
    QTest::newRow("Check for updates") << 2 << root + "/updates.php?ver=2.1.0.104";
    QTest::newRow("web site") << 3 << root;
    QTest::newRow("e-mail") << 4 << "mailto:" QUILLOCK_CONTACT_ADDRESS;
  }
  void commandsOpenTheirAddresses() {
    QFETCH(int, command);
    QFETCH(QString, address);
    const std::function<void(MessageBoxes&)> commands[] = {quillock::openOnlineHelp, quillock::openLearnMore,
                                                           quillock::checkForUpdates, quillock::openWebSite,
                                                           quillock::openContactMail};
    commands[command](*messages_);
    QCOMPARE(opened_.urls, QList<QUrl>({QUrl(address)}));
  }

  // With nothing to open an address (no browser, no mail program) each
  // command says so and names the address.
  void commandsSayWhenNothingOpensTheirAddress() {
    // Only the web and mail schemes lose their handler; "file" keeps its own, as no command here
    // opens a path.
    for (const char* scheme : {"http", "https", "mailto"})
      QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    const std::function<void(MessageBoxes&)> commands[] = {quillock::openOnlineHelp, quillock::openLearnMore,
                                                           quillock::checkForUpdates, quillock::openWebSite,
                                                           quillock::openContactMail};
    // Parallel to the commands array: addresses[i] is what commands[i] has to name in its message.
    const QString addresses[] = {root_ + "/help.php", root_ + "/about_encryption.php",
                                 root_ + "/updates.php?ver=2.1.0.104", root_,
                                 "mailto:" QUILLOCK_CONTACT_ADDRESS};
    ModalAnswerer answerer;
    for (int i = 0; i < 5; ++i) {
      QString said;
      // The answer is set up before the command runs, because the command shows a modal box and
      // returns only once that is closed. The text is copied out first and checked afterwards,
      // outside the callback.
      answerer.Next([&](QWidget* modal) {
        said = PartOf<QLabel>(modal, "labMsg")->text();
        modal->close();
      });
      commands[i](*messages_);
      QVERIFY2(said.contains(addresses[i]), qPrintable(said));
    }
    // Later tests rely on these handlers, which initTestCase installs only once.
    for (const char* scheme : {"http", "https", "mailto"})
      QDesktopServices::setUrlHandler(QLatin1String(scheme), &opened_, "open");
    QVERIFY(opened_.urls.isEmpty());
  }

  // A path is opened as a file whatever its name looks like.
  void pathsStayFiles() {
    QTemporaryDir dir;
    // Parsed as an address, this name would have the scheme "http". The expected value is built
    // with QUrl::fromLocalFile, so the test fails if the name is ever read as a web address.
    const QString odd = dir.filePath("http:odd name.txt");
    QVERIFY(windows_test::WriteFile(odd, "x"));
    quillock::shellOpen(odd);
    quillock::shellOpen(dir.path());
    QCOMPARE(opened_.urls, QList<QUrl>({QUrl::fromLocalFile(odd), QUrl::fromLocalFile(dir.path())}));
  }

  // Each About shows a new box, which is freed when it closes; its links
  // open the site and the mail address.
  void aboutBoxIsNewEachTime() {
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    // QPointer turns null when the dialog is destroyed, which lets the test see that the box was
    // freed without touching a dangling pointer.
    QPointer<AboutDialog> first;
    QString version;
    ModalAnswerer answerer;
    answerer.Next([&](QWidget* modal) {
      first = qobject_cast<AboutDialog*>(modal);
      // A failed QVERIFY or QCOMPARE in here returns from the lambda only, not from the test. The
      // box would then not be closed by the click at the end.
      QVERIFY(first);
      QCOMPARE(first->parentWidget(), &owner);
      QCOMPARE(first->windowTitle(), QStringLiteral("      About"));
      QCOMPARE(PartOf<QLabel>(first, "Label1")->text(), QStringLiteral("Quillock"));
      version = PartOf<QLabel>(first, "Label2")->text();
      QCOMPARE(PartOf<LinkLabel>(first, "Label5")->text(), quillock::webSiteName());
      QCOMPARE(PartOf<LinkLabel>(first, "Label7")->text(), QStringLiteral(QUILLOCK_CONTACT_ADDRESS));
      // Both links are clicked while the box is still open, site first and mail second; the list
      // compared after showAbout expects that order.
      QTest::mouseClick(PartOf<LinkLabel>(first, "Label5"), Qt::LeftButton);
      QTest::mouseClick(PartOf<LinkLabel>(first, "Label7"), Qt::LeftButton);
      PartOf<QPushButton>(first, "btnOk")->click();
    });
    quillock::showAbout(&owner, *messages_);
    QCOMPARE(answerer.Answered(), 1);
    // The box has to be gone by the time showAbout returns, with no further event processing, and
    // the owner may not keep one as a child.
    QVERIFY(first.isNull());
    QVERIFY(owner.findChildren<AboutDialog*>().isEmpty());
    QCOMPARE(version, QStringLiteral("Version 2.1.0.104"));
    QCOMPARE(opened_.urls, QList<QUrl>({QUrl(root_), QUrl("mailto:" QUILLOCK_CONTACT_ADDRESS)}));

    // Starts false, so the check below also fails if the callback never runs or meets some other
    // dialog.
    bool secondIsNew = false;
    answerer.Next([&](QWidget* modal) {
      // Newness is judged by the first box being gone, not by comparing addresses, since a new
      // object may reuse the freed memory.
      secondIsNew = first.isNull() && qobject_cast<AboutDialog*>(modal) != nullptr;
      modal->close();  // the title-bar button
    });
    quillock::showAbout(&owner, *messages_);
    QCOMPARE(answerer.Answered(), 2);
    QVERIFY(secondIsNew);
    QVERIFY(owner.findChildren<AboutDialog*>().isEmpty());
  }

  void webSiteLinkTurnsRedUnderTheMouse() {
    AboutDialog about(*messages_);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    LinkLabel* webSite = PartOf<LinkLabel>(&about, "Label5");
    const QColor link = webSite->palette().color(QPalette::WindowText);
    QCOMPARE(link, about.palette().color(QPalette::Link));
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // The enter and leave events are sent directly and handled before sendEvent returns, so the
    // result does not depend on where the real pointer is.
    QCoreApplication::sendEvent(webSite, &enter);
    QCOMPARE(webSite->palette().color(QPalette::WindowText), QColor(Qt::red));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(webSite, &leave);
    // Leaving has to restore the colour read at the start, not merely some colour other than red.
    QCOMPARE(webSite->palette().color(QPalette::WindowText), link);
    QCOMPARE(webSite->cursor().shape(), Qt::PointingHandCursor);
  }

  // Relies on initTestCase having removed the D-Bus session address, which leaves the program's
  // own window to be shown.
  void propertiesWithoutAFileManager() {
    QTemporaryDir dir;
    const QString file = dir.filePath("report.txt");
    QVERIFY(windows_test::WriteFile(file, QByteArray(1234, 'r')));
    QWidget owner;
    quillock::showProperties(&owner, file);
    auto* dialog = owner.findChild<QDialog*>(QStringLiteral("PropertiesDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QLabel*>("labName")->text(), QStringLiteral("report.txt"));
    // The expected number is formatted with the default locale, for example "1,234 bytes" in US
    // English, so the test holds under other group separators too.
    QVERIFY(dialog->findChild<QLabel*>("labSize")->text().contains(QLocale().toString(1234) + " bytes"));
    QCOMPARE(dialog->findChild<QLabel*>("labLocation")->text(), QDir::toNativeSeparators(dir.path()));
    QPointer<QDialog> guard(dialog);
    dialog->close();
    // Closing only schedules the deletion. No event loop runs here to carry it out, so the pending
    // deferred deletes are delivered by hand before the guard is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
  }
};

QTEST_MAIN(AboutHelpTest)
#include "about_help_test.moc"
