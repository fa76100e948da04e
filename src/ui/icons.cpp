#include "ui/icons.h"

#include <QApplication>

namespace Icons {

QIcon Themed(const char* themeName, QStyle::StandardPixmap fallback) {
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(themeName));
  if (icon.isNull() || icon.pixmap(16, 16).isNull())
    icon = QApplication::style()->standardIcon(fallback);
  return icon;
}

QPixmap InformationPicture() {
  return Themed("dialog-information", QStyle::SP_MessageBoxInformation).pixmap(32, 32);
}

QPixmap ConfirmPicture() {
  return Themed("dialog-question", QStyle::SP_MessageBoxQuestion).pixmap(34, 34);
}

QIcon LogInformation() { return Themed("dialog-information", QStyle::SP_MessageBoxInformation); }

QIcon LogWarning() { return Themed("dialog-warning", QStyle::SP_MessageBoxWarning); }

}  // namespace Icons
