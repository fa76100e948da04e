#pragma once
// The help shipped with the program: the README and the container format's
// description, built into the program from the repository's Markdown and
// shown in a window of its own, with the online help a click away. Nothing
// is fetched to show it.

#include <QDialog>

class QTextBrowser;

namespace quillock {

class MessageBoxes;

class HelpViewer : public QDialog {
  Q_OBJECT

 public:
  explicit HelpViewer(MessageBoxes& messages, QWidget* parent = nullptr);

  // Shows the page (0 the program's help, 1 the container format).
  void showPage(int page);

 private:
  QTextBrowser* m_text;
};

// The pages' Markdown as the build put it into the program; empty for a
// page it does not hold.
QString helpPageMarkdown(int page);

}  // namespace quillock
