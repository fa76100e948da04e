#pragma once
// Keeps chosen properties of a window's controls in the registry store, one
// value per property, named after the control and the property
// ("cmbAlgorithm_ItemIndex"), in a section below a key ("Quillock\Settings").
// Integers are kept in decimal, true/false as "True" or "False", with
// "FormVersion" = "0" beside them.

#include <functional>
#include <vector>

#include <QString>

namespace quillock {

class FormPropertyStore {
 public:
  // An empty keyName stands for "Software\" + the program file's name
  // without its extension, so a renamed program keeps its own options.
  explicit FormPropertyStore(const QString& keyName, const QString& section = QStringLiteral("Settings"));

  void addIntegerProperty(const QString& control, const QString& property, std::function<int()> get,
                          std::function<void(int)> set);
  // A value under a name of its own, kept in decimal like the integer properties.
  void addIntegerValue(const QString& valueName, std::function<int()> get,
                       std::function<void(int)> set);
  void addBooleanProperty(const QString& control, const QString& property, std::function<bool()> get,
                          std::function<void(bool)> set);

  // Sets every property from its stored value; a missing value leaves the
  // property as it is. A store that cannot be read is reported and leaves
  // every property as it is.
  void restore();
  // Writes every property; does nothing until the store has been restored
  // once. Failures are reported.
  void save();

  bool restored() const { return m_restored; }
  bool savedSinceRestore() const { return m_saved; }
  // The key path of the section, e.g. "Quillock\Settings".
  const QString& sectionPath() const { return m_sectionPath; }

 private:
  struct Property {
    QString valueName;
    std::function<QString()> text;
    std::function<void(const QString&)> apply;
  };

  QString m_sectionPath;
  std::vector<Property> m_properties;
  bool m_restored = false;
  bool m_saved = false;
};

// "Software\" + the program file's name without its extension.
QString programKeyName();

// A stored list index kept within -1 (nothing selected) and the last item.
int clampItemIndex(int index, int count);

}  // namespace quillock
