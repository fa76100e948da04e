/*
 * Backs the store with the Windows registry through QSettings, opening the key anew for each read
 * or write, so no values are cached here as they are for the INI file.
 */
#include "platform/qt/registry_store.h"

#include <QSettings>

namespace quillock::platform {
namespace {

// The root in front makes QSettings take the text as a registry path: Quillock\Settings becomes
// HKEY_CURRENT_USER\Quillock\Settings.
QString RootedKey(const QString& keyPath) { return QStringLiteral("HKEY_CURRENT_USER\\") + keyPath; }

}  // namespace

bool RegistryStore::NativeByDefault() {
#ifdef Q_OS_WIN
  return true;
#else
  return false;  // QSettings' native format on Linux is a file of its own layout
#endif
}

std::optional<QString> RegistryStore::ReadNative(const QString& keyPath, const QString& name) {
  const QSettings key(RootedKey(keyPath), QSettings::NativeFormat);
  if (key.status() != QSettings::NoError)
    throw RegistryError("The registry key HKEY_CURRENT_USER\\" + keyPath.toStdString() + " cannot be read.");
  const QVariant value = key.value(name);
  // An absent value comes back invalid, which keeps it apart from a stored empty string.
  if (!value.isValid()) return std::nullopt;
  return value.toString();
}

void RegistryStore::WriteNative(const QString& keyPath,
                                const std::vector<std::pair<QString, QString>>& namedValues) {
  QSettings key(RootedKey(keyPath), QSettings::NativeFormat);
  for (const auto& [name, value] : namedValues) key.setValue(name, value);
  // QSettings throws nothing on failure, so one status check after the sync covers the whole
  // batch; values set before a failure are not rolled back.
  key.sync();
  if (key.status() != QSettings::NoError)
    throw RegistryError("The registry key HKEY_CURRENT_USER\\" + keyPath.toStdString() + " cannot be written.");
}

}  // namespace quillock::platform
