#pragma once
// The about box: product name, file version, the maker's notice and links to
// the web site and the contact address. It exists only while it is shown.

#include <QDialog>
#include <QLabel>

class QFrame;
class QPushButton;

namespace quillock {

// A label that acts as a link: hand cursor, link colour, clicked(). It is a
// Tab stop too: Enter or Space follow it, and it is underlined while it has
// the focus.
class TLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);
  // Colours the text (red while the mouse is over a link that asks for it).
  void SetHot(bool hot);

 signals:
  void clicked();
  void mouseEntered();
  void mouseLeft();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ApplyColour();
  void Underline(bool on);
  bool hot_ = false;
};

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* owner = nullptr);
  ~AboutDialog() override;

  QLabel* Image1;
  QFrame* Bevel1;
  QLabel* Label1;
  QLabel* Label8;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  TLinkLabel* Label5;
  QLabel* Label6;
  TLinkLabel* Label7;
  QPushButton* btnOk;

 public slots:
  void Label5Click();
  void Label7Click();
  void Label5MouseEnter();
  void Label5MouseLeave();

 protected:
  void showEvent(QShowEvent* event) override;
};

// The about box currently shown, or null.
extern AboutDialog* frmAbout;

// Creates the box (owned by owner) when none exists, shows it modally and
// frees it when it closes, so every About shows a new box.
void ShowAbout(QWidget* owner);

}  // namespace quillock
