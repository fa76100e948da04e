/*
 * Asks for confirmation if wanted, then removes the items one by one with a recursive Deleter.
 * remove() empties a real folder through removeContents(), which calls remove() for its entries,
 * and then removes the folder itself. Failures go to ask(), whose answer becomes an Outcome:
 * Skipped lets the siblings go on but keeps the parent folders, Cancelled unwinds the whole walk.
 * What was deleted before a cancel stays deleted.
 */
#include "desktop/common/permanent_delete.h"

#include <stdexcept>
#include <system_error>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "platform/qt/path_text.h"

namespace quillock {

namespace {

namespace fs = std::filesystem;

QString native(const fs::path& path) { return platform::NativePathText(path); }

QString nameOf(const fs::path& path) {
  const fs::path name = path.filename();
  return name.empty() ? native(path) : platform::PathText(name);
}

bool isRealDirectory(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(fs::symlink_status(path, ignored));
}

bool confirm(QWidget* parent, const std::vector<fs::path>& items) {
  QString title;
  QString text;
  if (items.size() == 1) {
    const bool folder = isRealDirectory(items.front());
    title = folder ? QStringLiteral("Delete Folder") : QStringLiteral("Delete File");
    // Both places are filled in one arg() call, so a %1 inside a file name is left as it is.
    text = QStringLiteral("Are you sure you want to permanently delete this %1?\n\n%2")
               .arg(folder ? QStringLiteral("folder") : QStringLiteral("file"), nameOf(items.front()));
  } else {
    title = QStringLiteral("Delete Multiple Items");
    text = QStringLiteral("Are you sure you want to permanently delete these %1 items?").arg(items.size());
  }
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setObjectName(QStringLiteral("DeleteConfirmation"));
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

enum class Outcome { Done, Skipped, Cancelled };

class Deleter {
 public:
  Deleter(QWidget* parent, bool showErrors) : m_parent(parent), m_showErrors(showErrors) {}

  Outcome remove(const fs::path& path) {
    std::error_code error;
    // The link itself is looked at, so a link to a folder is not a directory here and its target
    // is not entered.
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::exists(status)) {
      // A missing item may come without an error code; one is made up so that ask() has a message
      // to show.
      return failure(path, error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
    }
    if (fs::is_directory(status)) {
      const Outcome inside = removeContents(path);
      // After a skip the folder still holds something and could not be removed; after a cancel
      // nothing more may be touched.
      if (inside != Outcome::Done) return inside;
    }
    for (;;) {
      // False without an error means the path was already gone. That happens after a retried
      // listing: failure() ran remove() on the folder and deleted it, then control comes back
      // here.
      if (fs::remove(path, error) || !error) return Outcome::Done;
      const Answer answer = ask(path, error);
      if (answer != Answer::TryAgain) return answer == Answer::Skip ? Outcome::Skipped : Outcome::Cancelled;
    }
  }

 private:
  enum class Answer { TryAgain, Skip, Cancel };

  Outcome removeContents(const fs::path& folder) {
    // The names are collected before anything is deleted, since changing a folder during the
    // iteration leaves it unspecified what the iterator sees.
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      entries.push_back(it->path());
    }
    if (error) return failure(folder, error);
    Outcome result = Outcome::Done;
    for (const fs::path& entry : entries) {
      const Outcome outcome = remove(entry);
      if (outcome == Outcome::Cancelled) return outcome;
      // With a, b and c inside and b skipped, a and c are still deleted and the folder reports
      // Skipped.
      if (outcome == Outcome::Skipped) result = Outcome::Skipped;
    }
    return result;
  }

  Outcome failure(const fs::path& path, std::error_code error) {
    const Answer answer = ask(path, error);
    // Starts over with a fresh status check and, for a folder, a fresh listing.
    if (answer == Answer::TryAgain) return remove(path);
    return answer == Answer::Skip ? Outcome::Skipped : Outcome::Cancelled;
  }

  Answer ask(const fs::path& path, std::error_code error) {
    if (!m_showErrors) return Answer::Cancel;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error Deleting File or Folder"),
                    QStringLiteral("Cannot delete %1: %2")
                        .arg(nameOf(path), QString::fromStdString(error.message())),
                    QMessageBox::NoButton, m_parent);
    box.setObjectName(QStringLiteral("DeleteError"));
    box.setInformativeText(native(path));
    QPushButton* retry = box.addButton(QStringLiteral("&Try Again"), QMessageBox::AcceptRole);
    QPushButton* skip = box.addButton(QStringLiteral("&Skip"), QMessageBox::ActionRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    retry->setObjectName(QStringLiteral("btnTryAgain"));
    skip->setObjectName(QStringLiteral("btnSkip"));
    box.setDefaultButton(retry);
    // Esc and the title-bar button act as Cancel.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == retry) return Answer::TryAgain;
    if (box.clickedButton() == skip) return Answer::Skip;
    return Answer::Cancel;
  }

  QWidget* m_parent;
  bool m_showErrors;
};

}  // namespace

bool permanentDelete(QWidget* parent, const std::vector<fs::path>& items,
                     const PermanentDeleteOptions& options) {
  if (items.empty()) throw std::invalid_argument("There are no files or folders to delete.");
  if (options.confirm && !confirm(parent, items)) return false;
  Deleter deleter(parent, options.showErrors);
  bool allGone = true;
  for (const fs::path& item : items) {
    const Outcome outcome = deleter.remove(item);
    if (outcome == Outcome::Cancelled) return false;
    if (outcome == Outcome::Skipped) allGone = false;
  }
  return allGone;
}

}  // namespace quillock
