#include "desktop/settings/form_store.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/qt/registry_store.h"

namespace quillock {

namespace {

const QString kFormVersion = QStringLiteral("FormVersion");

// Decimal text, surrounding blanks allowed; anything else reads as 0.
int IntegerFrom(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  return ok ? value : 0;
}

}  // namespace

QString ProgramKeyName() {
  return QStringLiteral("Software\\") +
         QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

int ClampItemIndex(int index, int count) {
  if (index >= count) return count - 1;
  if (index < -1) return -1;
  return index;
}

FormPropertyStore::FormPropertyStore(const QString& keyName, const QString& section)
    : sectionPath_((keyName.isEmpty() ? ProgramKeyName() : keyName) + u'\\' + section) {}

void FormPropertyStore::AddIntegerProperty(const QString& control, const QString& property,
                                           std::function<int()> get, std::function<void(int)> set) {
  AddIntegerValue(control + u'_' + property, std::move(get), std::move(set));
}

void FormPropertyStore::AddIntegerValue(const QString& valueName, std::function<int()> get,
                                        std::function<void(int)> set) {
  properties_.push_back({valueName, [get] { return QString::number(get()); },
                         [set](const QString& text) { set(IntegerFrom(text)); }});
}

void FormPropertyStore::AddBooleanProperty(const QString& control, const QString& property,
                                           std::function<bool()> get, std::function<void(bool)> set) {
  properties_.push_back({control + u'_' + property,
                         [get] { return get() ? QStringLiteral("True") : QStringLiteral("False"); },
                         [set](const QString& text) {
                           const QString t = text.trimmed();
                           if (t.compare(u"True", Qt::CaseInsensitive) == 0) set(true);
                           else if (t.compare(u"False", Qt::CaseInsensitive) == 0) set(false);
                         }});
}

void FormPropertyStore::Restore() {
  // A store that could not be read still counts as restored, so that the
  // next save writes sound values over it.
  restored_ = true;
  saved_ = false;
  try {
    const platform::RegistryStore store;
    const int version = IntegerFrom(store.ReadString(sectionPath_, kFormVersion).value_or(QString()));
    if (version < 0) return;
    for (const Property& property : properties_) {
      property.apply(store.ReadString(sectionPath_, property.valueName).value_or(property.text()));
    }
  } catch (const platform::RegistryError& error) {
    platform::ReportRegistryError(QString::fromStdString(error.what()));
  }
}

void FormPropertyStore::Save() {
  if (!restored_) return;
  std::vector<std::pair<QString, QString>> values;
  values.emplace_back(kFormVersion, QStringLiteral("0"));
  for (const Property& property : properties_) values.emplace_back(property.valueName, property.text());
  try {
    platform::RegistryStore store;
    store.WriteStrings(sectionPath_, values);
    saved_ = true;
  } catch (const platform::RegistryError& error) {
    platform::ReportRegistryError(QString::fromStdString(error.what()));
  }
}

}  // namespace quillock
