/*
 * Builds the help addresses from the build settings and opens them through the shell. The commands
 * at the end all go through openOrSay, which reports a failure itself, so they can ignore its
 * result.
 */
#include "desktop/main/help_links.h"

#include <QUrl>

#include "desktop/common/message_boxes.h"
#include "desktop/common/shell.h"

namespace quillock {

QString webSiteRoot() {
  // Trailing slashes go because the page addresses append a part that starts with one; a setting
  // ending in "//" loses both.
  QString root = QStringLiteral(QUILLOCK_WEB_SITE_ROOT);
  while (root.endsWith(u'/')) root.chop(1);
  return root;
}

QString contactAddress() { return QStringLiteral(QUILLOCK_CONTACT_ADDRESS); }

QString webSiteName() {
  // A setting without a scheme parses as a path and has no host, so the whole root is shown
  // instead.
  const QString host = QUrl(webSiteRoot()).host();
  return host.isEmpty() ? webSiteRoot() : host;
}

QString fileVersionText() { return QStringLiteral(QUILLOCK_FILE_VERSION); }

QString onlineHelpAddress() { return webSiteRoot() + QStringLiteral("/help.php"); }
QString learnMoreAddress() { return webSiteRoot() + QStringLiteral("/about_encryption.php"); }
// The version is appended unescaped, so it must hold only characters a query allows, such as
// digits and dots.
QString updateAddress(const QString& version) { return webSiteRoot() + QStringLiteral("/updates.php?ver=") + version; }
QString contactMailAddress() { return QStringLiteral("mailto:") + contactAddress(); }

bool openOrSay(const QString& pathOrAddress, MessageBoxes& messages) {
  if (shellOpen(pathOrAddress)) return true;
  messages.showMessage(unopenedText(pathOrAddress), MessageKind::Warning, MessageButtons::OK);
  return false;
}

void openOnlineHelp(MessageBoxes& messages) { openOrSay(onlineHelpAddress(), messages); }
void openLearnMore(MessageBoxes& messages) { openOrSay(learnMoreAddress(), messages); }
void checkForUpdates(MessageBoxes& messages) { openOrSay(updateAddress(fileVersionText()), messages); }
void openWebSite(MessageBoxes& messages) { openOrSay(webSiteRoot(), messages); }
void openContactMail(MessageBoxes& messages) { openOrSay(contactMailAddress(), messages); }

}  // namespace quillock
