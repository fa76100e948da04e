#pragma once
// A framed list of radio buttons with an item index, as the main window's
// algorithm and source-action choices are kept and read.

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QGridLayout;

namespace quillock {

class RadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  // The items are named after the group: "<name>_<index>".
  RadioGroup(const QString& name, const QString& caption, const QStringList& items, QWidget* parent = nullptr);

  // -1 when nothing is chosen.
  int itemIndex() const;
  void setItemIndex(int index);
  int count() const { return int(m_items.size()); }
  QString itemText(int index) const { return m_items.value(index); }
  QString selectedText() const { return itemText(itemIndex()); }
  // The item's own tooltip, which a screen reader also reads as its description.
  void setItemToolTip(int index, const QString& text);
  // A long list fits a low window in more than one column.
  int columns() const;
  void setColumns(int columns);

 signals:
  // An item was chosen, by the person or by setItemIndex.
  void itemChosen(int index);

 private:
  void moveTabStop();
  void placeItems();

  QStringList m_items;
  QButtonGroup* m_buttons;
  QGridLayout* m_layout;
  int m_columns = 1;
};

}  // namespace quillock
