/*
 * Shows the recipients as a list of check boxes. The constructor leaves the list empty; reload()
 * fills it from the key store, and chosenRecipients() reads the ticked rows back. Each row carries
 * its recipient in encoded form, so the choice is parsed from the list without asking the store
 * again.
 */
#include "desktop/keys/recipients_picker.h"

#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "jobs/key_store.h"

namespace quillock {

namespace {
constexpr int kRecipientRole = Qt::UserRole;
}

RecipientsPicker::RecipientsPicker(const KeyStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
  m_list = new QListWidget;
  m_list->setObjectName(QStringLiteral("lvRecipients"));
  m_list->setAccessibleName(QStringLiteral("Recipients"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_list);
  setFocusProxy(m_list);
  connect(m_list, &QListWidget::itemChanged, this, &RecipientsPicker::choiceChanged);
}

void RecipientsPicker::addRecipient(const QString& name, const age::X25519Recipient& recipient, bool checked) {
  const QString text = QString::fromStdString(recipient.Encode());
  // Giving the list as parent appends the item and hands its ownership to the list.
  auto* item = new QListWidgetItem(name, m_list);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  item->setData(kRecipientRole, text);
  item->setToolTip(text);
}

void RecipientsPicker::reload() {
  // Both reads come before the list is cleared: if one throws, the old rows and their ticks stay.
  const auto own = m_store.ownRecipient();
  const auto book = m_store.addressBook();
  // Filling the rows would send itemChanged many times; the list is silenced and choiceChanged()
  // goes out once at the end.
  const QSignalBlocker quiet(m_list);
  m_list->clear();
  if (own) addRecipient(QString::fromLatin1(kMe), *own, true);
  for (const auto& entry : book) addRecipient(QString::fromStdString(entry.name), entry.recipient, false);
  if (m_list->count() > 0) m_list->setCurrentRow(0);
  emit choiceChanged();
}

std::vector<age::X25519Recipient> RecipientsPicker::chosenRecipients() const {
  std::vector<age::X25519Recipient> chosen;
  for (int row = 0; row < m_list->count(); ++row) {
    const QListWidgetItem* item = m_list->item(row);
    if (item->checkState() != Qt::Checked) continue;
    auto recipient = age::X25519Recipient::Parse(item->data(kRecipientRole).toString().toStdString());
    // "me" may be in the address book too: one stanza is enough.
    if (std::find(chosen.begin(), chosen.end(), recipient) == chosen.end()) chosen.push_back(std::move(recipient));
  }
  return chosen;
}

}  // namespace quillock
