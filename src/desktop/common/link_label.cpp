/*
 * Turns mouse and key events into clicked() and shows its state through the label's own palette
 * and font. Hovering only emits mouseEntered() and mouseLeft(); the red colour appears when the
 * owner calls setHot.
 */
#include "desktop/common/link_label.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace quillock {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
  // Plain text keeps markup characters in the text from being interpreted.
  setTextFormat(Qt::PlainText);
  setFocusPolicy(Qt::StrongFocus);
  applyColour();
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(event);
}

void LinkLabel::focusInEvent(QFocusEvent* event) {
  underline(true);
  QLabel::focusInEvent(event);
}

void LinkLabel::focusOutEvent(QFocusEvent* event) {
  underline(false);
  QLabel::focusOutEvent(event);
}

void LinkLabel::underline(bool on) {
  QFont underlined = font();
  underlined.setUnderline(on);
  setFont(underlined);
}

void LinkLabel::setHot(bool hot) {
  m_hot = hot;
  applyColour();
}

void LinkLabel::applyColour() {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, m_hot ? QColor(Qt::red) : p.color(QPalette::Link));
  setPalette(p);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the label and released outside it does not count.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
  emit mouseEntered();
  QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
  emit mouseLeft();
  QLabel::leaveEvent(event);
}

void LinkLabel::changeEvent(QEvent* event) {
  // A new theme brings a new link colour.
  if (event->type() == QEvent::ApplicationPaletteChange) {
    // Clearing the label's own palette lets palette() take the new theme's colours before
    // applyColour reads them. setPalette sends PaletteChange, another event type, so this does not
    // call itself.
    setPalette(QPalette());
    applyColour();
  }
  QLabel::changeEvent(event);
}

}  // namespace quillock
