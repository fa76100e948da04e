#include "desktop/common/radio_group.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QGridLayout>
#include <algorithm>

namespace quillock {

RadioGroup::RadioGroup(const QString& name, const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), m_items(items), m_buttons(new QButtonGroup(this)) {
  setObjectName(name);
  m_layout = new QGridLayout(this);
  m_layout->setHorizontalSpacing(10);
  for (int i = 0; i < m_items.size(); ++i) {
    auto* button = new QRadioButton(m_items[i], this);
    button->setObjectName(QString("%1_%2").arg(objectName()).arg(i));
    m_buttons->addButton(button, i);
  }
  placeItems();
  connect(m_buttons, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
    if (!checked) return;
    moveTabStop();
    emit itemChosen(index);
  });
  moveTabStop();
}

int RadioGroup::columns() const { return m_columns; }

void RadioGroup::setColumns(int columns) {
  columns = std::clamp(columns, 1, std::max(1, count()));
  if (columns == m_columns) return;
  m_columns = columns;
  placeItems();
  updateGeometry();
}

// The items run down the first column, then the next, so the order reads as
// the list does. An item much wider than the others takes a row of its own
// across the columns below them, so it does not widen a whole column; the
// row under the last item takes the spare height.
void RadioGroup::placeItems() {
  const QList<QAbstractButton*> buttons = m_buttons->buttons();
  for (QAbstractButton* button : buttons) m_layout->removeWidget(button);
  QList<int> widths;
  for (QAbstractButton* button : buttons) widths << button->sizeHint().width();
  std::sort(widths.begin(), widths.end());
  const int usual = widths.isEmpty() ? 0 : widths[widths.size() / 2];
  auto isWide = [&](QAbstractButton* button) { return m_columns > 1 && button->sizeHint().width() > usual * 3 / 2; };
  QList<QAbstractButton*> narrow, wide;
  for (QAbstractButton* button : buttons) (isWide(button) ? wide : narrow) << button;
  const int rows = (int(narrow.size()) + m_columns - 1) / m_columns;
  for (int i = 0; i < narrow.size(); ++i) m_layout->addWidget(narrow[i], i % rows, i / rows);
  for (int i = 0; i < wide.size(); ++i) m_layout->addWidget(wide[i], rows + i, 0, 1, m_columns);
  const int used = rows + int(wide.size());
  for (int row = 0; row < std::max(m_layout->rowCount(), used + 1); ++row)
    m_layout->setRowStretch(row, row == used ? 1 : 0);
  // Columns are for a low window: the rows close up there.
  const bool low = m_columns > 1;
  m_layout->setVerticalSpacing(low ? 0 : 2);
  m_layout->setContentsMargins(low ? QMargins(6, 0, 2, 2) : QMargins(8, 4, 4, 6));
}

// Tab enters the group on its checked item (the first when none is), never
// on another choice that Space would then pick; the arrow keys move between
// the items.
void RadioGroup::moveTabStop() {
  QAbstractButton* stop = m_buttons->checkedButton();
  if (!stop && !m_buttons->buttons().isEmpty()) stop = m_buttons->buttons().first();
  for (QAbstractButton* button : m_buttons->buttons())
    button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void RadioGroup::setItemToolTip(int index, const QString& text) {
  if (QAbstractButton* button = m_buttons->button(index)) {
    button->setToolTip(text);
    button->setAccessibleDescription(text);
  }
}

int RadioGroup::itemIndex() const { return m_buttons->checkedId(); }

void RadioGroup::setItemIndex(int index) {
  if (QAbstractButton* button = m_buttons->button(index)) {
    button->setChecked(true);
    return;
  }
  // Nothing chosen: the group has to let go of its checked button for a moment.
  m_buttons->setExclusive(false);
  for (QAbstractButton* button : m_buttons->buttons()) button->setChecked(false);
  m_buttons->setExclusive(true);
  moveTabStop();
}

}  // namespace quillock
