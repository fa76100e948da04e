/*
 * Shows a modal question and turns the pressed button and the check box into one answer. The box
 * lives on the stack, so its parts last just until the answer is built.
 */
#include "desktop/jobs/overwrite_prompt.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include "platform/qt/path_text.h"

namespace quillock {

OverwriteAnswer askOverwriteQuestion(QWidget* parent, const std::filesystem::path& taken) {
  const QString path = platform::NativePathText(taken);
  QMessageBox box(QMessageBox::Question, QStringLiteral("Replace File"),
                  QStringLiteral("A file with this name already exists:\n%1\n\nReplace it?").arg(path),
                  QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("msgOverwrite"));
  // Without this, a file name containing markup could be shown as formatted text.
  box.setTextFormat(Qt::PlainText);
  QPushButton* replace = box.addButton(QStringLiteral("&Replace"), QMessageBox::AcceptRole);
  QPushButton* skip = box.addButton(QStringLiteral("&Skip"), QMessageBox::RejectRole);
  replace->setObjectName(QStringLiteral("btnReplace"));
  replace->setAccessibleDescription(QStringLiteral("Replace the existing file with the new one"));
  skip->setObjectName(QStringLiteral("btnSkip"));
  skip->setAccessibleDescription(QStringLiteral("Leave the existing file and this file as they are"));
  auto* forAll = new QCheckBox(QStringLiteral("Do the same for &all remaining files"));
  forAll->setObjectName(QStringLiteral("chkOverwriteAll"));
  forAll->setAccessibleDescription(QStringLiteral("Answer every other taken name of this job the same way"));
  // The box takes ownership of the check box, so it needs no delete here.
  box.setCheckBox(forAll);
  // Keeping what exists is the answer that loses nothing.
  box.setDefaultButton(skip);
  // Esc and the window's close button count as Skip.
  box.setEscapeButton(skip);
  box.exec();
  // The check box applies to whichever button was pressed, so a ticked box with Esc skips the
  // remaining taken names too.
  return {box.clickedButton() == replace ? OverwriteChoice::Replace : OverwriteChoice::Skip, forAll->isChecked()};
}

}  // namespace quillock
