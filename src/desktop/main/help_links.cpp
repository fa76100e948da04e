#include "desktop/main/help_links.h"

#include <QApplication>
#include <QMessageBox>
#include <QUrl>

#include "desktop/common/message_dialog.h"

#include "desktop/common/shell.h"

namespace quillock {

QString WebSiteRoot() {
  QString root = QStringLiteral(QUILLOCK_WEB_SITE_ROOT);
  while (root.endsWith(u'/')) root.chop(1);
  return root;
}

QString ContactAddress() { return QStringLiteral(QUILLOCK_CONTACT_ADDRESS); }

QString WebSiteName() {
  const QString host = QUrl(WebSiteRoot()).host();
  return host.isEmpty() ? WebSiteRoot() : host;
}

QString FileVersionText() { return QStringLiteral(QUILLOCK_FILE_VERSION); }

QString OnlineHelpAddress() { return WebSiteRoot() + QStringLiteral("/help.php"); }
QString LearnMoreAddress() { return WebSiteRoot() + QStringLiteral("/about_encryption.php"); }
QString UpdateAddress(const QString& version) {
  return WebSiteRoot() + QStringLiteral("/updates.php?ver=") + version;
}
QString ContactMailAddress() { return QStringLiteral("mailto:") + ContactAddress(); }

bool OpenOrSay(const QString& pathOrAddress) {
  if (platform::ShellOpen(pathOrAddress)) return true;
  const QString text = platform::UnopenedText(pathOrAddress);
  if (frmMessage) {
    ShowMessageBox(text, mkWarning, mbOKOnly);
  } else {
    QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Quillock"), text);
  }
  return false;
}

void OpenOnlineHelp() { OpenOrSay(OnlineHelpAddress()); }
void OpenLearnMore() { OpenOrSay(LearnMoreAddress()); }
void CheckForUpdates() { OpenOrSay(UpdateAddress(FileVersionText())); }
void OpenWebSite() { OpenOrSay(WebSiteRoot()); }
void OpenContactMail() { OpenOrSay(ContactMailAddress()); }

}  // namespace quillock
