/*
 * Passes text to the derived hash's AddBytes as one converted run of bytes.
 */
#include "crypto/hash.h"

#include <string>

#include "crypto/codepage.h"
#include "base/secure_wipe.h"

namespace quillock {

void Hash::AddText(std::string_view text) {
  std::string bytes = TextTo8Bit(text);
  if (!bytes.empty()) AddBytes(bytes.data(), bytes.size());
  // The copy may hold a password, so it is zeroed before release.
  SecureFill(bytes.data(), bytes.size(), 0);
}

}  // namespace quillock
