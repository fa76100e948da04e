#include "aead/sealed_format.h"

namespace quillock::aead {

// The key strengths offered in the settings; each doubles as the cost an
// attacker pays per guessed password.
KdfParams InteractiveParams() { return {64 * 1024, 2, 1}; }
KdfParams ModerateParams() { return {256 * 1024, 3, 1}; }
KdfParams SensitiveParams() { return {1024 * 1024, 4, 1}; }

}  // namespace quillock::aead
