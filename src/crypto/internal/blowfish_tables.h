#pragma once
// Blowfish's initial P-array and S-boxes.

#include <cstdint>

namespace quillock {

extern const std::uint32_t kBlowfishInitialP[18];
extern const std::uint32_t kBlowfishInitialS[4][256];

}  // namespace quillock
