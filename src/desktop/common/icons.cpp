/*
 * Finds an icon by trying theme names in order and falls back to a standard picture of the style.
 * forCommand takes its names from a table and themed takes them from the caller; both end in
 * firstThemed, which recolours the single-colour icons. setUp can change which theme is searched,
 * so it belongs before the first look-up.
 */
#include "desktop/common/icons.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <array>

namespace quillock::icons {

namespace {

// Repaints a single-colour icon in the button text colour. The colour is read at the time of the
// call and baked into the pixmaps, so an icon made before a palette change keeps the old one.
QIcon tinted(const QIcon& symbolic) {
  const QColor ink = QApplication::palette().color(QPalette::ButtonText);
  QIcon result;
  for (int size : {16, 22, 24, 32, 48}) {
    QPixmap pixmap = symbolic.pixmap(size, size);
    if (pixmap.isNull()) continue;
    QPainter painter(&pixmap);
    // SourceIn keeps the alpha already in the pixmap and replaces its colour, so the shape
    // survives the fill; plain painting would give a solid square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), ink);
    painter.end();
    result.addPixmap(pixmap);
  }
  return result;
}

// Theme names in order of preference (a full-colour icon first, then a
// single-colour one), and the style's own picture when the theme has none.
struct CommandIcon {
  std::string_view command;
  std::array<const char*, 3> themeNames;
  QStyle::StandardPixmap fallback;
};

// Unused places hold nullptr and come last, because firstThemed stops at the first one. A key with
// no row here gets an empty icon from forCommand.
constexpr CommandIcon kCommandIcons[] = {
    {"back", {"go-previous", "go-previous-symbolic", nullptr}, QStyle::SP_ArrowBack},
    {"next", {"go-next", "go-next-symbolic", nullptr}, QStyle::SP_ArrowForward},
    {"refresh", {"view-refresh", "view-refresh-symbolic", nullptr}, QStyle::SP_BrowserReload},
    {"explorer",
     {"system-file-manager", "system-file-manager-symbolic", "folder-open-symbolic"},
     QStyle::SP_DirOpenIcon},
    {"help", {"help-contents", "help-browser-symbolic", nullptr}, QStyle::SP_DialogHelpButton},
    {"update",
     {"system-software-update", "software-update-available-symbolic", nullptr},
     QStyle::SP_BrowserReload},
    {"about", {"help-about", "help-about-symbolic", nullptr}, QStyle::SP_MessageBoxInformation},
    {"exit",
     {"application-exit", "application-exit-symbolic", "window-close-symbolic"},
     QStyle::SP_DialogCloseButton},
    {"encrypt",
     {"document-encrypt", "changes-prevent-symbolic", nullptr},
     QStyle::SP_DialogApplyButton},
    {"decrypt",
     {"document-decrypt", "changes-allow-symbolic", nullptr},
     QStyle::SP_DialogOpenButton},
    {"delete", {"edit-delete", "edit-delete-symbolic", nullptr}, QStyle::SP_TrashIcon},
    {"shred",
     {"edit-clear-all", "edit-clear-all-symbolic", "edit-cut-symbolic"},
     QStyle::SP_DialogDiscardButton},
    {"launch",
     {"system-run", "system-run-symbolic", "media-playback-start-symbolic"},
     QStyle::SP_MediaPlay},
    {"properties",
     {"document-properties", "document-properties-symbolic", nullptr},
     QStyle::SP_FileDialogInfoView},
    {"settings",
     {"preferences-system", "preferences-system-symbolic", "emblem-system-symbolic"},
     QStyle::SP_ComputerIcon},
    {"learn-more", {"help-faq", "help-faq-symbolic", nullptr}, QStyle::SP_MessageBoxQuestion},
    {"window",
     {"security-high", "dialog-password", "channel-secure-symbolic"},
     QStyle::SP_DriveHDIcon},
};

QIcon firstThemed(const std::array<const char*, 3>& themeNames, QStyle::StandardPixmap fallback) {
  for (const char* name : themeNames) {
    if (!name) break;
    const QString themeName = QString::fromLatin1(name);
    const QIcon icon = QIcon::fromTheme(themeName);
    // An icon can be non-null and still have nothing to draw, so a 16 x 16 picture is asked for as
    // proof.
    if (icon.isNull() || icon.pixmap(16, 16).isNull()) continue;
    return themeName.endsWith("-symbolic") ? tinted(icon) : icon;
  }
  return QApplication::style()->standardIcon(fallback);
}

}  // namespace

QIcon forCommand(std::string_view command) {
  for (const CommandIcon& entry : kCommandIcons)
    if (entry.command == command) return firstThemed(entry.themeNames, entry.fallback);
  return {};
}

void setUp() {
  const QString fallback = QIcon::fallbackThemeName();
  // A fallback theme that is already set is kept, except hicolor, which is treated like none.
  if (!fallback.isEmpty() && fallback != "hicolor") return;
  for (const QString& root : QIcon::themeSearchPaths()) {
    // Search paths come before theme preference: gnome in the first path wins over breeze in the
    // second.
    for (const char* theme : {"breeze", "Adwaita", "gnome"}) {
      if (QDir(root + "/" + theme).exists("index.theme")) {
        QIcon::setFallbackThemeName(theme);
        return;
      }
    }
  }
}

QIcon themed(std::initializer_list<const char*> themeNames, QStyle::StandardPixmap fallback) {
  // The braces fill the array with nullptr, which ends a shorter list in firstThemed; names after
  // the third are dropped.
  std::array<const char*, 3> names{};
  std::copy_n(themeNames.begin(), std::min<std::size_t>(themeNames.size(), names.size()),
              names.begin());
  return firstThemed(names, fallback);
}

QPixmap informationPicture() {
  return themed({"dialog-information"}, QStyle::SP_MessageBoxInformation).pixmap(32, 32);
}

QPixmap confirmPicture() {
  return themed({"dialog-question"}, QStyle::SP_MessageBoxQuestion).pixmap(34, 34);
}

QIcon logInformation() { return themed({"dialog-information"}, QStyle::SP_MessageBoxInformation); }

QIcon logWarning() { return themed({"dialog-warning"}, QStyle::SP_MessageBoxWarning); }

}  // namespace quillock::icons
