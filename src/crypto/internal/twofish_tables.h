#pragma once
// Twofish's fixed byte permutations q0 and q1 and its Reed-Solomon code matrix.

#include <cstdint>

namespace quillock {

extern const std::uint8_t kTwofishQ0[256];
extern const std::uint8_t kTwofishQ1[256];
extern const std::uint8_t kTwofishRS[4][8];

}  // namespace quillock
