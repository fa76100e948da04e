// A build made without zxcvbn (a Windows build where its source could not be
// had): the front ends ask PasswordMeterInThisBuild and show no meter; an
// estimate asked for all the same says why there is none.

#include <stdexcept>

#include "jobs/password_strength.h"

namespace quillock {

bool PasswordMeterInThisBuild() { return false; }

PasswordStrength EstimatePasswordStrength(std::string_view) {
  throw std::logic_error("the password meter (zxcvbn) is not in this build of Quillock");
}

}  // namespace quillock
