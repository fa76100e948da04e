/*
 * Builds the program's web and mail addresses from QUILLOCK_ macros and hands them to the
 * platform's shell to open. The page addresses all start from WebSiteRoot, so they follow one
 * setting.
 */
#include "ui/help_links.h"

#include <QUrl>

#include "widgets/shell.h"

namespace quillock {

QString WebSiteRoot() {
  // Trailing slashes go, however many, because the page functions append paths that begin with
  // one.
  QString root = QStringLiteral(QUILLOCK_WEB_SITE_ROOT);
  while (root.endsWith(u'/')) root.chop(1);
  return root;
}

QString ContactAddress() { return QStringLiteral(QUILLOCK_CONTACT_ADDRESS); }

QString WebSiteName() {
  // A root without a scheme parses with no host; the whole root is then returned.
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

void OpenOnlineHelp() { platform::ShellOpen(OnlineHelpAddress()); }
void OpenLearnMore() { platform::ShellOpen(LearnMoreAddress()); }
void CheckForUpdates() { platform::ShellOpen(UpdateAddress(FileVersionText())); }
void OpenWebSite() { platform::ShellOpen(WebSiteRoot()); }
void OpenContactMail() { platform::ShellOpen(ContactMailAddress()); }

}  // namespace quillock
