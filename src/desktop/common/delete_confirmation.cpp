/*
 * Looks at the items on the disk to word a question, asks it in a modal box and returns the
 * answer; the items themselves are left untouched.
 */
#include "desktop/common/delete_confirmation.h"

#include <algorithm>
#include <system_error>

#include <QMessageBox>
#include <QString>

#include "platform/qt/path_text.h"

namespace quillock {

namespace {

namespace fs = std::filesystem;

QString nameOf(const fs::path& path) {
  const fs::path name = path.filename();
  // A path such as / or one ending in a slash has no file name, so the whole path is shown
  // instead.
  return name.empty() ? platform::NativePathText(path) : platform::PathText(name);
}

// A folder itself, not a link to one: a link goes alone.
bool isRealFolder(const fs::path& path) {
  // A failed look-up gives a status that is not a directory, so such an item is worded as a file.
  std::error_code ignored;
  return fs::is_directory(fs::symlink_status(path, ignored));
}

}  // namespace

bool confirmPermanentDelete(QWidget* parent, const std::vector<fs::path>& items) {
  QString title;
  QString text;
  if (items.size() == 1) {
    const bool folder = isRealFolder(items.front());
    title = folder ? QStringLiteral("Delete Folder") : QStringLiteral("Delete File");
    text = folder ? QStringLiteral("Are you sure you want to permanently delete this folder and everything in it?\n\n%1")
                  : QStringLiteral("Are you sure you want to permanently delete this file?\n\n%1");
    text = text.arg(nameOf(items.front()));
  } else {
    title = QStringLiteral("Delete Multiple Items");
    text = QStringLiteral("Are you sure you want to permanently delete these %1 items?").arg(items.size());
    if (std::any_of(items.begin(), items.end(), isRealFolder))
      text += QStringLiteral("\n\nThe folders among them go with everything in them.");
  }
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setObjectName(QStringLiteral("DeleteConfirmation"));
  // Enter answers Yes; Esc or closing the box counts as No, hence false.
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace quillock
