/*
 * Hands paths and addresses over to the desktop, through Qt's desktop services and the session
 * D-Bus. Opening an item and wording its failure both resolve the text through urlOf, so the
 * message names the same target that was tried. A properties request goes to the file manager
 * first, and a negative result there leads to the program's own window.
 */
#include "desktop/common/shell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "desktop/common/properties_dialog.h"

namespace quillock {

namespace {

// How long the file manager may take to answer before our own window is shown.
constexpr int kFileManagerTimeoutMs = 3000;

// A path is never taken for an address: "/home/a/http:x" stays a file. A
// single letter before the colon is a drive, not a scheme.
QUrl urlOf(const QString& pathOrAddress) {
  if (!pathOrAddress.startsWith(u'/')) {
    const QUrl address(pathOrAddress, QUrl::StrictMode);
    if (address.isValid() && address.scheme().size() > 1) return address;
  }
  return QUrl::fromLocalFile(QFileInfo(pathOrAddress).absoluteFilePath());
}

bool askFileManagerForProperties(const QString& path) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  QDBusConnectionInterface* services = bus.interface();
  if (services == nullptr) return false;
  const bool running = services->isServiceRegistered(service).value();
  // The bus can start a file manager that is not running yet, so a name it knows how to activate
  // counts as well.
  const bool startable = services->activatableServiceNames().value().contains(service);
  if (!running && !startable) return false;

  QDBusMessage call = QDBusMessage::createMethodCall(
      service, QStringLiteral("/org/freedesktop/FileManager1"), service,
      QStringLiteral("ShowItemProperties"));
  // The method takes an array of URIs and a startup id, so a single path still travels as a list.
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  // Holds the calling thread until the answer or the timeout; a timeout arrives as an error
  // message and so returns false.
  const QDBusMessage reply = bus.call(call, QDBus::Block, kFileManagerTimeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

bool shellOpen(const QString& pathOrAddress) {
  if (pathOrAddress.isEmpty()) return false;
  return QDesktopServices::openUrl(urlOf(pathOrAddress));
}

QString unopenedText(const QString& pathOrAddress) {
  const QUrl url = urlOf(pathOrAddress);
  if (url.isLocalFile())
    return QStringLiteral("Could not open %1: no file manager or application answered.")
        .arg(QDir::toNativeSeparators(url.toLocalFile()));
  return QStringLiteral("Could not open %1: no web browser or mail program answered. "
                        "You can copy the address into one yourself.")
      .arg(url.toString());
}

void showProperties(QWidget* parent, const QString& path) {
  if (path.isEmpty()) return;
  const QString absolute = QFileInfo(path).absoluteFilePath();
  if (askFileManagerForProperties(absolute)) return;
  showOwnPropertiesDialog(parent, absolute);
}

}  // namespace quillock
