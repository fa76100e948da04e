#pragma once
// MISTY1's substitution tables and the lookup tables FI is computed from.

#include <array>
#include <cstdint>

namespace quillock {

// The published S-boxes: S7 maps 7 bits to 7 bits, S9 maps 9 bits to 9 bits.
extern const std::array<std::uint8_t, 128> kMisty1S7;
extern const std::array<std::uint16_t, 512> kMisty1S9;

// The key-independent first half of FI as two lookups whose XOR is the 16-bit
// state (d7 << 9) | d9 that FI mixes its key into: kMisty1FiHigh[x >> 7]
// carries the S9 step, kMisty1FiLow[x & 0x7F] the S7 step.
extern const std::array<std::uint32_t, 512> kMisty1FiHigh;
extern const std::array<std::uint32_t, 128> kMisty1FiLow;

}  // namespace quillock
