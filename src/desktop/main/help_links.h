#pragma once
// The Help commands: pages of the maker's web site opened in the default
// browser, the update check with the program's file version in the address,
// and the contact mail link. The site and the address are build settings
// (QUILLOCK_WEB_SITE_ROOT, QUILLOCK_CONTACT_ADDRESS).

#include <QString>

namespace quillock {

class MessageBoxes;

// Scheme and host of the maker's web site, without a trailing "/".
QString webSiteRoot();
// The maker's e-mail address.
QString contactAddress();
// The site's name as the about box and the status bar show it (its host).
QString webSiteName();

// The program's file version ("2.1.0.104"); empty when the build carries none.
QString fileVersionText();

QString onlineHelpAddress();
QString learnMoreAddress();
QString updateAddress(const QString& version);
QString contactMailAddress();

// Opens a path or an address; when no program could be asked to open it,
// says so in a message box that names it.
bool openOrSay(const QString& pathOrAddress, MessageBoxes& messages);

void openOnlineHelp(MessageBoxes& messages);
void openLearnMore(MessageBoxes& messages);
// Opens the update page with the file version; the site compares versions.
void checkForUpdates(MessageBoxes& messages);
void openWebSite(MessageBoxes& messages);
void openContactMail(MessageBoxes& messages);

}  // namespace quillock
