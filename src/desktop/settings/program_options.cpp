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

}  // namespace

void registerProgramOptions(FormPropertyStore& store, std::function<ProgramOptions()> read,
                            std::function<void(const ProgramOptions&)> write) {
  for (const StoredFlag& stored : kStoredFlags) {
    const auto flag = stored.flag;
    store.addBooleanProperty(
        QLatin1String(stored.control), QStringLiteral("Checked"), [read, flag] { return read().*flag; },
        [read, write, flag](bool on) {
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
}

}  // namespace quillock
