#pragma once
// The key strengths the settings offer for the authenticated format, in the
// order of the index they are stored under, with their captions.

#include <QString>

#include "jobs/job.h"

namespace quillock {

inline constexpr KeyStrength kDefaultKeyStrength = KeyStrength::Moderate;
inline constexpr int kKeyStrengthCount = 3;

// The strength stored under an index; the default for an index out of range.
KeyStrength keyStrengthAt(int index);

// "Moderate (256 MiB, 3 passes)": the name, and the memory and passes that
// the key derivation asks for at this strength.
QString keyStrengthCaption(KeyStrength strength);

}  // namespace quillock
