#include "desktop/common/radio_group.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quillock {

RadioGroup::RadioGroup(const QString& name, const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), m_items(items), m_buttons(new QButtonGroup(this)) {
  setObjectName(name);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(2);
  layout->setContentsMargins(8, 4, 4, 6);
  for (int i = 0; i < m_items.size(); ++i) {
    auto* button = new QRadioButton(m_items[i], this);
    button->setObjectName(QString("%1_%2").arg(objectName()).arg(i));
    m_buttons->addButton(button, i);
    layout->addWidget(button);
  }
  layout->addStretch(1);
  connect(m_buttons, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
    if (!checked) return;
    moveTabStop();
    emit itemChosen(index);
  });
  moveTabStop();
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
