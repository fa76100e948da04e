#pragma once
// A label that acts as a link: hand cursor, link colour, clicked(). It is a
// Tab stop too: Enter or Space follow it, and it is underlined while it has
// the focus.

#include <QLabel>

namespace quillock {

class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit LinkLabel(const QString& text, QWidget* parent = nullptr);
  // Colours the text (red while the mouse is over a link that asks for it).
  void setHot(bool hot);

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
  void applyColour();
  void underline(bool on);

  bool m_hot = false;
};

}  // namespace quillock
