// The estimate from zxcvbn-c, with its dictionaries built in.

#include <zxcvbn.h>

#include <cmath>
#include <string>

#include "base/secure_wipe.h"
#include "jobs/password_strength.h"

namespace quillock {

bool PasswordMeterInThisBuild() { return true; }

PasswordStrength EstimatePasswordStrength(std::string_view password) {
  // zxcvbn takes a C string: a copy with its terminator, wiped afterwards.
  std::string text(password);
  const double bits = ZxcvbnMatch(text.c_str(), nullptr, nullptr);
  SecureFill(text.data(), text.size(), 0);
  return PasswordStrength::OfGuesses(bits * std::log10(2.0));
}

}  // namespace quillock
