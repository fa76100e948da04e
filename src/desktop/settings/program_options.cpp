/*
 * Ties the options value to the property store through two tables of member pointers, plus one
 * entry for the key strength. Each getter reads one member from a fresh value; each setter reads
 * the whole value, changes one member and writes it all back.
 */
#include "desktop/settings/program_options.h"

#include <QString>

namespace quillock {

namespace {

struct StoredFlag {
  const char* control;  // the check box the value is named after
  bool ProgramOptions::*flag;
};

constexpr StoredFlag kStoredFlags[] = {
    {"KeepDate", &ProgramOptions::keepDate},
    {"MarkHidden", &ProgramOptions::markHidden},
    {"EncDirs", &ProgramOptions::encDirs},
    {"ShowPasswords", &ProgramOptions::showPasswords},
    {"ClearPasswords", &ProgramOptions::clearPasswords},
    {"AskForPassword", &ProgramOptions::askForPassword},
};

// The bounds stand beside the member so that the setter can refuse a stored figure before it
// reaches the options.
struct StoredFigure {
  const char* name;
  std::uint32_t ProgramOptions::*figure;
  std::uint32_t minimum, maximum;
};

constexpr StoredFigure kStoredFigures[] = {
    {"KdfLimitMemoryMiB", &ProgramOptions::kdfLimitMemoryMiB, aead::kMinLimitMemoryMiB, aead::kMaxLimitMemoryMiB},
    {"KdfLimitPasses", &ProgramOptions::kdfLimitPasses, aead::kMinLimitPasses, aead::kMaxLimitPasses},
};

}  // namespace

aead::KdfLimit ProgramOptions::kdfLimit() const {
  // The two figures are judged as a pair: when they give no limit, the default replaces both, not
  // just the one at fault.
  return aead::KdfLimitFrom(kdfLimitMemoryMiB, kdfLimitPasses).value_or(aead::DefaultKdfLimit());
}

void registerProgramOptions(FormPropertyStore& store, std::function<ProgramOptions()> read,
                            std::function<void(const ProgramOptions&)> write) {
  for (const StoredFlag& stored : kStoredFlags) {
    const auto flag = stored.flag;
    store.addBooleanProperty(
        QLatin1String(stored.control), QStringLiteral("Checked"), [read, flag] { return read().*flag; },
        [read, write, flag](bool on) {
          // Reading afresh keeps the options restored just before this one; a value captured at
          // registration would undo them.
          ProgramOptions options = read();
          options.*flag = on;
          write(options);
        });
  }
  store.addIntegerValue(
      QStringLiteral("KeyStrength"), [read] { return int(read().keyStrength); },
      [read, write](int index) {
        ProgramOptions options = read();
        options.keyStrength = keyStrengthAt(index);
        write(options);
      });
  // A stored figure out of range (an edited file) keeps the one in force.
  for (const StoredFigure& stored : kStoredFigures) {
    store.addIntegerValue(
        QLatin1String(stored.name), [read, stored] { return int(read().*stored.figure); },
        [read, write, stored](int value) {
          // The comparison is made in int, before the cast, so a stored -1 is refused here and
          // never becomes 4294967295.
          if (value < int(stored.minimum) || value > int(stored.maximum)) return;
          ProgramOptions options = read();
          options.*stored.figure = std::uint32_t(value);
          write(options);
        });
  }
}

}  // namespace quillock
