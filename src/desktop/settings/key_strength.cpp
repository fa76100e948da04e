/*
 * Turns a stored index into a key strength, and a strength into its caption, through one table
 * whose order is checked at compile time.
 */
#include "desktop/settings/key_strength.h"

#include <cstdint>

#include "jobs/jobs.h"

namespace quillock {

namespace {

struct KeyStrengthName {
  KeyStrength strength;
  const char* name;
};

constexpr KeyStrengthName kKeyStrengthNames[kKeyStrengthCount] = {
    {KeyStrength::Interactive, "Interactive"},
    {KeyStrength::Moderate, "Moderate"},
    {KeyStrength::Sensitive, "Sensitive"},
};

// keyStrengthCaption uses the enum value as the row index, so a reordered table has to stop the
// build.
constexpr bool namesInStoredOrder() {
  for (int index = 0; index < kKeyStrengthCount; ++index)
    if (int(kKeyStrengthNames[index].strength) != index) return false;
  return true;
}
static_assert(namesInStoredOrder(), "a key strength is stored as its index in the table");

QString memoryText(std::uint32_t kibibytes) {
  constexpr std::uint32_t kMebibyte = 1024;
  constexpr std::uint32_t kGibibyte = 1024 * kMebibyte;
  // 262144 KiB gives "256 MiB" and 1048576 gives "1 GiB"; 1572864 is no whole number of GiB, so it
  // reads "1536 MiB".
  if (kibibytes % kGibibyte == 0) return QStringLiteral("%1 GiB").arg(kibibytes / kGibibyte);
  return QStringLiteral("%1 MiB").arg(kibibytes / kMebibyte);
}

}  // namespace

KeyStrength keyStrengthAt(int index) {
  return index >= 0 && index < kKeyStrengthCount ? kKeyStrengthNames[index].strength : kDefaultKeyStrength;
}

QString keyStrengthCaption(KeyStrength strength) {
  const aead::KdfParams cost = KdfParamsOf(strength);
  return QStringLiteral("%1 (%2, %3 passes)")
      .arg(QLatin1String(kKeyStrengthNames[int(strength)].name), memoryText(cost.memoryKiB))
      .arg(cost.passes);
}

}  // namespace quillock
