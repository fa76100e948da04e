#pragma once
// The per-user registry the program keeps its options in. On Windows it is
// the registry itself, under HKEY_CURRENT_USER at the same key paths. On Linux it is one
// INI file, Quillock/registry.ini in the user's config folder, with one group
// per key path ("Quillock\Settings") holding the value names and texts a
// Windows registry key would hold. Every value is a string. Key paths and
// value names are compared without regard to letter case, as in the registry.

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QHash>
#include <QString>

namespace quillock::platform {

// The store could not be read (damaged or unreadable file) or written.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// <config folder>/Quillock/registry.ini; the config folder follows XDG_CONFIG_HOME.
QString RegistryFilePath();

// The program's own file holds a few dozen short lines. A larger one is not
// read: it is reported and treated as damaged.
inline constexpr qint64 kMaxRegistryFileSize = 1 << 20;

// A view of the store, read when it is constructed. Each write merges into
// the file as it is on disk at that moment, under a lock, and replaces the
// file in one step, so two running copies of the program do not undo each
// other's values.
class RegistryStore {
 public:
  // The user's store: the registry on Windows, the INI file elsewhere.
  RegistryStore();
  explicit RegistryStore(const QString& filePath);

  // Absent when the key or the value does not exist. Raises RegistryError
  // when the file cannot be read or is damaged.
  std::optional<QString> ReadString(const QString& keyPath, const QString& name) const;

  // Creates the key when missing. A damaged or oversized file is kept beside
  // the new one, as registry.ini.damaged or, when that name is taken, as
  // registry.ini.2.damaged and so on, and the store starts afresh. Raises
  // RegistryError when the file cannot be written.
  void WriteString(const QString& keyPath, const QString& name, const QString& value);
  void WriteStrings(const QString& keyPath,
                    const std::vector<std::pair<QString, QString>>& namedValues);

  const QString& FilePath() const { return filePath_; }

 private:
  // Keys and values keep the order they were first written in; each list
  // has an index by case-folded name, so a file of many names loads in time
  // proportional to its size.
  struct Value {
    QString name;
    QString text;
  };
  struct Key {
    QString path;
    std::vector<Value> values;
    QHash<QString, std::size_t> positions;
    Value& ValueNamed(const QString& name);
    const Value* Find(const QString& name) const;
  };
  struct KeyList {
    std::vector<Key> keys;
    QHash<QString, std::size_t> positions;
    Key& KeyAt(const QString& path);
    const Key* Find(const QString& path) const;
  };

  enum class State { Readable, Damaged, Unreadable };
  struct Loaded {
    State state = State::Readable;
    KeyList keys;
    QString problem;
  };
  static Loaded Load(const QString& filePath);

  // The Windows registry through QSettings' native format: read and written
  // value by value, the registry itself keeping writers apart.
  static bool NativeByDefault();
  static std::optional<QString> ReadNative(const QString& keyPath, const QString& name);
  static void WriteNative(const QString& keyPath, const std::vector<std::pair<QString, QString>>& namedValues);

  QString filePath_;
  Loaded loaded_;
  bool native_ = false;
};

// Where registry failures are shown, each distinct one once per run. The
// program entry points it at the application's error report; until then
// failures go to the debug output.
using RegistryErrorReporter = std::function<void(const QString& message)>;
void SetRegistryErrorReporter(RegistryErrorReporter reporter);
void ReportRegistryError(const QString& message);

}  // namespace quillock::platform
