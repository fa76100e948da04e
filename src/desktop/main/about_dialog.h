#pragma once
// The about box: product name, file version, the maker's notice and links to
// the web site and the contact address. It exists only while it is shown.

#include <QDialog>

class QLabel;

namespace quillock {

class MessageBoxes;

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  // messages says when a link could not be opened.
  explicit AboutDialog(MessageBoxes& messages, QWidget* owner = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  MessageBoxes& m_messages;
  QLabel* m_version;
};

// Shows a new box, owned by owner, modally; it goes when it closes, so every
// About shows a new box.
void showAbout(QWidget* owner, MessageBoxes& messages);

}  // namespace quillock
