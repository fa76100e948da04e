/*
 * Looks an icon up by trying theme names in order, and ends at the style's standard picture when
 * none can be drawn. Icons looked up before Setup miss the fallback theme it picks.
 */
#include "ui/icons.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPalette>

namespace quillock::Icons {

namespace {

QIcon Tinted(const QIcon& symbolic) {
  const QColor ink = QApplication::palette().color(QPalette::ButtonText);
  QIcon tinted;
  for (int size : {16, 22, 24, 32, 48}) {
    QPixmap pixmap = symbolic.pixmap(size, size);
    if (pixmap.isNull()) continue;
    QPainter painter(&pixmap);
    // SourceIn keeps the pixmap's alpha and replaces its colour, so the shape stays and takes the
    // button text colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), ink);
    painter.end();
    tinted.addPixmap(pixmap);
  }
  return tinted;
}

}  // namespace

void Setup() {
  const QString fallback = QIcon::fallbackThemeName();
  // hicolor counts as no fallback; any other name already set is kept.
  if (!fallback.isEmpty() && fallback != "hicolor") return;
  for (const QString& root : QIcon::themeSearchPaths()) {
    // Path order outranks theme order: gnome in the first path wins over breeze in the second.
    for (const char* theme : {"breeze", "Adwaita", "gnome"}) {
      if (QDir(root + "/" + theme).exists("index.theme")) {
        QIcon::setFallbackThemeName(theme);
        return;
      }
    }
  }
}

QIcon Themed(std::initializer_list<const char*> themeNames, QStyle::StandardPixmap fallback) {
  for (const char* name : themeNames) {
    const QString themeName = QString::fromLatin1(name);
    const QIcon icon = QIcon::fromTheme(themeName);
    // An icon can be non-null and still have nothing to draw at 16 x 16; the next name is tried
    // then.
    if (icon.isNull() || icon.pixmap(16, 16).isNull()) continue;
    return themeName.endsWith("-symbolic") ? Tinted(icon) : icon;
  }
  return QApplication::style()->standardIcon(fallback);
}

QPixmap InformationPicture() {
  return Themed({"dialog-information"}, QStyle::SP_MessageBoxInformation).pixmap(32, 32);
}

QPixmap ConfirmPicture() {
  return Themed({"dialog-question"}, QStyle::SP_MessageBoxQuestion).pixmap(34, 34);
}

QIcon LogInformation() {
  return Themed({"dialog-information"}, QStyle::SP_MessageBoxInformation);
}

QIcon LogWarning() { return Themed({"dialog-warning"}, QStyle::SP_MessageBoxWarning); }

}  // namespace quillock::Icons
