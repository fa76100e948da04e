#pragma once
// Constant tables of the Data Encryption Standard, in the standard's own
// numbering: bit 1 is the most significant bit of the first byte.

#include <array>
#include <cstdint>

namespace quillock {

// Permuted choice 1: the 56 key bits that form C (first 28) and D (last 28).
extern const std::uint8_t kDesPC1[56];
// Permuted choice 2: the 48 bits of C·D that form one round subkey.
extern const std::uint8_t kDesPC2[48];
// Left rotations of C and D before each of the 16 rounds.
extern const std::uint8_t kDesRotations[16];

// The eight S-boxes each merged with the permutation P. Entry v of table i
// is P applied to the output of S-box i for the six-bit input v (the first
// input bit is the most significant), rotated left by three bits, because
// the round halves are held rotated by three bits between the initial and
// final permutations. Eight separate tables rather than one array, so each
// is reached from its own base address without a displacement.
using DesSPTable = std::array<std::uint32_t, 64>;
extern const DesSPTable kDesSP1, kDesSP2, kDesSP3, kDesSP4, kDesSP5, kDesSP6, kDesSP7, kDesSP8;

}  // namespace quillock
