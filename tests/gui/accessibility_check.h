#pragma once
// What a screen reader finds in a window: every control a person can reach
// or use must say what it is.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

namespace accessibility_check {

inline bool IsControl(const QWidget* widget) {
  return qobject_cast<const QAbstractButton*>(widget) ||
         qobject_cast<const QAbstractItemView*>(widget) ||
         qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
         qobject_cast<const QAbstractSpinBox*>(widget) ||
         qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QTabBar*>(widget) ||
         (widget->focusPolicy() & Qt::TabFocus);
}

// The visible controls of the window (and of its open child windows) whose
// accessible name is empty, as "Class objectName".
inline QStringList UnnamedControls(QWidget* window) {
  QStringList unnamed;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* widget : widgets) {
    if (!widget->isVisibleTo(window) || !IsControl(widget) || widget == window) continue;
    // Scroll bars belong to the view they scroll, which carries the name.
    if (qobject_cast<QAbstractSlider*>(widget) && widget->parentWidget() &&
        widget->parentWidget()->inherits("QAbstractScrollArea"))
      continue;
    if (widget->parentWidget() && widget->parentWidget()->objectName().startsWith("qt_scrollarea"))
      continue;
    // A spin box's text field is part of it, and the spin box carries the name.
    if (widget->parentWidget() && widget->parentWidget()->inherits("QAbstractSpinBox")) continue;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
      unnamed.append(QStringLiteral("%1 %2").arg(widget->metaObject()->className(),
                                                  widget->objectName()));
  }
  return unnamed;
}

}  // namespace accessibility_check
