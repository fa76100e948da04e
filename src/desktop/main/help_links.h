#pragma once
// The Help commands: pages of the maker's web site opened in the default
// browser, the update check with the program's file version in the address,
// and the contact mail link. The site and the address are build settings
// (QUILLOCK_WEB_SITE_ROOT, QUILLOCK_CONTACT_ADDRESS).

#include <QString>

namespace quillock {

// Scheme and host of the maker's web site, without a trailing "/".
QString WebSiteRoot();
// The maker's e-mail address.
QString ContactAddress();
// The site's name as the about box and the status bar show it (its host).
QString WebSiteName();

// The program's file version ("2.1.0.104"); empty when the build carries none.
QString FileVersionText();

QString OnlineHelpAddress();
QString LearnMoreAddress();
QString UpdateAddress(const QString& version);
QString ContactMailAddress();

// Each opener below says so in a message box, naming the address, when no
// program could be asked to open it.
bool OpenOrSay(const QString& pathOrAddress);

void OpenOnlineHelp();
void OpenLearnMore();
// Opens the update page with the file version; the site compares versions.
void CheckForUpdates();
void OpenWebSite();
void OpenContactMail();

}  // namespace quillock
