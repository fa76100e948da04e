#pragma once
// Pictures of the commands, the message box and the message log: the
// desktop's icon theme first, the style's own standard pictures when the
// theme has no such icon, so no button is ever blank. Single-colour
// ("symbolic") theme icons are drawn in the palette's text colour, so they
// read well in light and dark palettes alike.

#include <QIcon>
#include <QPixmap>
#include <QStyle>
#include <initializer_list>
#include <string_view>

namespace quillock::icons {

// Lets icon look-ups fall back to a theme installed on the machine when the
// desktop names none. Call once after the application object exists.
void setUp();

// The first theme icon of the names that exists, or the style's picture.
QIcon themed(std::initializer_list<const char*> themeNames, QStyle::StandardPixmap fallback);

// The picture of a command of the main window, by its key: "back", "next",
// "refresh", "explorer", "help", "update", "about", "exit", "encrypt",
// "decrypt", "delete", "shred", "launch", "properties", "settings",
// "learn-more", "window" (the window's own icon).
QIcon forCommand(std::string_view command);

QPixmap informationPicture();  // 32 x 32
QPixmap confirmPicture();      // 34 x 34, a question
QIcon logInformation();        // picture 0 of the message log
QIcon logWarning();            // picture 1

}  // namespace quillock::icons
