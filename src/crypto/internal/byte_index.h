#pragma once
// Byte indices for table lookups on a round's critical path.
//
// x86 reads bits 8..15 of a word straight from its high-byte register in one
// instruction, but compilers reach them with a second one (a redundant
// zero- or sign-extension), and in a chain of dependent rounds each such
// instruction is a cycle a round. The indices come back as 64-bit values so
// that addressing needs no extension either.

#include <cstddef>
#include <cstdint>

namespace quillock {

// Bits 0..7 of x.
[[gnu::always_inline]] inline std::size_t Byte0(std::uint32_t x) { return std::uint8_t(x); }

// Bits 8..15 of x.
[[gnu::always_inline]] inline std::size_t Byte1(std::uint32_t x) {
#if defined(__x86_64__)
  std::size_t index;
  asm("movzbl %h1, %k0" : "=Q"(index) : "Q"(x));
  return index;
#else
  return std::uint8_t(x >> 8);
#endif
}

// Bits 16..23 of x.
[[gnu::always_inline]] inline std::size_t Byte2(std::uint32_t x) { return std::uint8_t(x >> 16); }

// Bits 16..23 of x in one instruction (BMI1's bit-field extract) instead of
// a shift and an extension. Only for processors that have it (cpu_features.h).
[[gnu::always_inline]] inline std::size_t Byte2Extract(std::uint32_t x) {
#if defined(__x86_64__)
  std::size_t index;
  asm("bextr %2, %1, %k0" : "=r"(index) : "r"(x), "r"(0x0810u));
  return index;
#else
  return std::uint8_t(x >> 16);
#endif
}

// Bits 24..31 of x.
[[gnu::always_inline]] inline std::size_t Byte3(std::uint32_t x) { return x >> 24; }

}  // namespace quillock
