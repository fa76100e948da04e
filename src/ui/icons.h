#pragma once
// Pictures of the commands, the message box and the message log: the
// desktop's icon theme first, the style's own standard pictures when the
// theme has no such icon, so no button is ever blank.

#include <QIcon>
#include <QPixmap>
#include <QStyle>

namespace Icons {

// A themed icon by its freedesktop name, or the style's picture.
QIcon Themed(const char* themeName, QStyle::StandardPixmap fallback);

QPixmap InformationPicture();  // 32 x 32
QPixmap ConfirmPicture();      // 34 x 34, a question
QIcon LogInformation();        // picture 0 of the message log
QIcon LogWarning();            // picture 1

}  // namespace Icons
