#pragma once
// A framed list of radio buttons with an item index, as the main window's
// algorithm and source-action choices are kept and read.

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

namespace quillock {

class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  // The items are named after the group: "<name>_<index>".
  TRadioGroup(const QString& name, const QString& caption, const QStringList& items,
              QWidget* parent = nullptr);

  // -1 when nothing is chosen.
  int ItemIndex() const;
  void SetItemIndex(int index);
  int Count() const { return int(items_.size()); }
  QString ItemText(int index) const { return items_.value(index); }
  QString SelectedText() const { return ItemText(ItemIndex()); }
  // The item's own tooltip, which a screen reader also reads as its description.
  void SetItemToolTip(int index, const QString& text);

 private:
  QStringList items_;
  QButtonGroup* buttons_;
};

}  // namespace quillock
