#include "aead/derivation.h"
#include "aead/sealed_format.h"

namespace quillock::aead {

// The key strengths offered in the settings; each doubles as the cost an
// attacker pays per guessed password.
KdfParams InteractiveParams() { return {64 * 1024, 2, 1}; }
KdfParams ModerateParams() { return {256 * 1024, 3, 1}; }
KdfParams SensitiveParams() { return {1024 * 1024, 4, 1}; }

// Tied to the strongest setting rather than to the format's ceiling (4 GiB,
// 64 passes): a wrong guess at a crafted header would otherwise cost minutes
// and gigabytes before it could even be told it is wrong.
KdfLimit DefaultKdfLimit() {
  const KdfParams strongest = SensitiveParams();
  return {2 * strongest.memoryKiB, 2 * strongest.passes};
}

bool WithinLimit(const KdfParams& params, const KdfLimit& limit) {
  return params.memoryKiB <= limit.memoryKiB && params.passes <= limit.passes;
}

std::optional<KdfLimit> KdfLimitFrom(std::uint32_t memoryMiB, std::uint32_t passes) {
  if (memoryMiB < kMinLimitMemoryMiB || memoryMiB > kMaxLimitMemoryMiB || passes < kMinLimitPasses ||
      passes > kMaxLimitPasses)
    return std::nullopt;
  return KdfLimit{memoryMiB * 1024, passes};
}

}  // namespace quillock::aead
