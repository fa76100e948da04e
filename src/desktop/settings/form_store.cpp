/*
 * Ties window controls to registry text through callbacks: each registered property holds a getter
 * that yields text and a setter that parses it. Properties are registered first, then restore()
 * pushes stored values through the setters, and save() pulls current values through the getters.
 */
#include "desktop/settings/form_store.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/qt/registry_store.h"

namespace quillock {

namespace {

const QString kFormVersion = QStringLiteral("FormVersion");

// Decimal text, surrounding blanks allowed; anything else reads as 0.
int integerFrom(const QString& text) {
  // Text such as "12px", or a number too large for int, fails as a whole and gives 0, while " 12 "
  // gives 12.
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  return ok ? value : 0;
}

}  // namespace

QString programKeyName() {
  return QStringLiteral("Software\\") +
         QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// With count 3, index 7 becomes 2 and -4 becomes -1. In an empty list index 0 becomes -1, so
// nothing is selected.
int clampItemIndex(int index, int count) {
  if (index >= count) return count - 1;
  if (index < -1) return -1;
  return index;
}

FormPropertyStore::FormPropertyStore(const QString& keyName, const QString& section)
    : m_sectionPath((keyName.isEmpty() ? programKeyName() : keyName) + u'\\' + section) {}

void FormPropertyStore::addIntegerProperty(const QString& control, const QString& property,
                                           std::function<int()> get, std::function<void(int)> set) {
  addIntegerValue(control + u'_' + property, std::move(get), std::move(set));
}

void FormPropertyStore::addIntegerValue(const QString& valueName, std::function<int()> get,
                                        std::function<void(int)> set) {
  m_properties.push_back({valueName, [get] { return QString::number(get()); },
                          [set](const QString& text) { set(integerFrom(text)); }});
}

void FormPropertyStore::addBooleanProperty(const QString& control, const QString& property,
                                           std::function<bool()> get, std::function<void(bool)> set) {
  m_properties.push_back({control + u'_' + property,
                          [get] { return get() ? QStringLiteral("True") : QStringLiteral("False"); },
                          [set](const QString& text) {
                            // Text that is neither word calls no setter, so the control keeps its
                            // state; integers differ, as malformed text there sets 0.
                            const QString t = text.trimmed();
                            if (t.compare(u"True", Qt::CaseInsensitive) == 0) set(true);
                            else if (t.compare(u"False", Qt::CaseInsensitive) == 0) set(false);
                          }});
}

void FormPropertyStore::restore() {
  // A store that could not be read still counts as restored, so that the
  // next save writes sound values over it.
  m_restored = true;
  m_saved = false;
  try {
    const platform::RegistryStore store;
    const int version = integerFrom(store.ReadString(m_sectionPath, kFormVersion).value_or(QString()));
    // A missing or malformed version counts as 0 and goes on; a negative one leaves the properties
    // untouched.
    if (version < 0) return;
    for (const Property& property : m_properties) {
      // A missing value hands the property its own current text, so its setter still runs.
      property.apply(store.ReadString(m_sectionPath, property.valueName).value_or(property.text()));
    }
  } catch (const platform::RegistryError& error) {
    platform::ReportRegistryError(QString::fromStdString(error.what()));
  }
}

void FormPropertyStore::save() {
  if (!m_restored) return;
  std::vector<std::pair<QString, QString>> values;
  values.emplace_back(kFormVersion, QStringLiteral("0"));
  for (const Property& property : m_properties) values.emplace_back(property.valueName, property.text());
  try {
    platform::RegistryStore store;
    store.WriteStrings(m_sectionPath, values);
    // Reached only when WriteStrings did not throw, so a failed save leaves the flag as it was.
    m_saved = true;
  } catch (const platform::RegistryError& error) {
    platform::ReportRegistryError(QString::fromStdString(error.what()));
  }
}

}  // namespace quillock
