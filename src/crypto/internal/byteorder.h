/*
 * Converts 16- and 32-bit words to and from byte buffers in a fixed byte order, whatever the
 * host's own order, and rotates 32-bit words.
 */
#pragma once
// Word loads, stores and rotations shared by the ciphers.

#include <bit>
#include <cstdint>
#include <cstring>

namespace quillock {

inline std::uint32_t LoadBE32(const std::uint8_t* p) {
  // Each byte is widened before its shift, since a promoted int shifted by 24 could reach the sign
  // bit; 01 02 03 04 loads as 0x01020304.
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
         (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

inline void StoreBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

inline std::uint32_t LoadLE32(const std::uint8_t* p) {
  std::uint32_t v;
  // Copying instead of casting the pointer lets p have any alignment.
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline void StoreLE32(std::uint8_t* p, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

inline std::uint16_t LoadLE16(const std::uint8_t* p) {
  // The bytes promote to int, so the shift loses nothing: 34 12 gives 0x1234.
  return std::uint16_t(p[0] | (p[1] << 8));
}

inline void StoreLE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

inline std::uint16_t LoadBE16(const std::uint8_t* p) {
  return std::uint16_t((p[0] << 8) | p[1]);
}

inline void StoreBE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v >> 8);
  p[1] = std::uint8_t(v);
}

// Rotations by the low five bits of the amount, as every cipher here defines them.
inline std::uint32_t Rol32(std::uint32_t x, unsigned n) { return std::rotl(x, int(n & 31)); }
// An amount of 37 rotates by 5, and 32 leaves x unchanged.
inline std::uint32_t Ror32(std::uint32_t x, unsigned n) { return std::rotr(x, int(n & 31)); }

}  // namespace quillock
