// The settings file parser: the input is the file. Whatever it holds, reading
// either gives values or reports the file as damaged; a write afterwards
// keeps every value that could be read, and what it wrote reads back exactly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include <QFile>
#include <QString>

#include "platform/qt/registry_store.h"
#include "scratch_dir.h"

namespace {

using quillock::platform::RegistryError;
using quillock::platform::RegistryStore;

struct Place {
  const char* key;
  const char* name;
};

// Where the program keeps its values, and one key of the fuzzer's own.
const Place kPlaces[] = {
    {"Quillock\\Settings", "FormVersion"},
    {"Quillock\\Settings", "cmbAlgorithm_ItemIndex"},
    {"Software\\quillock\\Settings", "KeepDate_Checked"},
    {"Software\\Classes\\CLSID\\{5D444C5D-6C4E-43e2-8D18-4759B3BA776C}\\Version", "1"},
};
const Place kWritten = {"Fuzz\\Written", "Value"};

std::optional<QString> Read(const RegistryStore& store, const Place& place) {
  return store.ReadString(QString::fromLatin1(place.key), QString::fromLatin1(place.name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString path =
      QFile::decodeName(QByteArray::fromStdString((quillock::fuzz::ScratchDir() / "registry.ini").string()));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
      std::abort();
    }
  }

  std::vector<std::optional<QString>> before;
  bool readable = true;
  try {
    const RegistryStore store(path);
    for (const Place& place : kPlaces) before.push_back(Read(store, place));
  } catch (const RegistryError&) {
    readable = false;
  }

  // Any 8-bit characters, zero bytes and line breaks included.
  const QString written = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(std::min<std::size_t>(size, 48)));
  RegistryStore(path).WriteString(QString::fromLatin1(kWritten.key), QString::fromLatin1(kWritten.name), written);

  const RegistryStore after(path);
  if (Read(after, kWritten) != written) std::abort();
  for (std::size_t i = 0; readable && i < std::size(kPlaces); ++i) {
    if (Read(after, kPlaces[i]) != before[i]) std::abort();
  }

  quillock::fuzz::EmptyScratchDir();
  return 0;
}
