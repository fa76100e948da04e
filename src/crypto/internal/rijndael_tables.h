#pragma once
// Lookup tables of the Rijndael rounds. All of them follow from the S-box and
// the column-mixing matrices; they are built at compile time, so every thread
// sees them complete from the start.

#include <cstdint>

namespace quillock {

// A column word holds row 0 in its least significant byte. Table k (k = 1..3)
// of each group is table 0 with its bytes rotated k rows down.
struct alignas(64) RijndaelTables {
  // Encryption rounds: table 0 maps x to the mixed column (2·S[x], S[x], S[x], 3·S[x]).
  std::uint32_t Encrypt[4][256];
  // Decryption rounds: table 0 maps x to (0E·InvS[x], 09·InvS[x], 0D·InvS[x], 0B·InvS[x]).
  std::uint32_t Decrypt[4][256];
  // Inverse column mixing of round keys: as Decrypt, from x itself instead of InvS[x].
  std::uint32_t InvMixColumn[4][256];
  std::uint8_t SBox[256];
  std::uint8_t InvSBox[256];
  // Successive powers of x in GF(2^8), starting at 01, in the low byte.
  std::uint32_t RoundConstants[30];
};

extern const RijndaelTables kRijndaelTables;

}  // namespace quillock
