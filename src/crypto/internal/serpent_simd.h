#pragma once
// Serpent with x86 instruction set extensions: several blocks at once in
// vector registers (four with SSE2, sixteen as two groups of eight with AVX2),
// where the blocks are transposed so that each 32-bit lane holds one block and
// the bitslice round functions run unchanged; and single blocks with BMI1/BMI2.

#include <cstddef>
#include <cstdint>

#include "crypto/serpent.h"

namespace quillock::serpent {

// Callers run these only on engines Serpent::FastestEngine() allows.

// Single blocks built for the AVX2 generation of processors, whose and-not
// and rotation instructions shorten each round: the Avx2 engine.
void EncryptBlockBmi(const std::uint32_t (*roundKeys)[4], const std::uint8_t* in,
                     std::uint8_t* out);
void DecryptBlockBmi(const std::uint32_t (*roundKeys)[4], const std::uint8_t* in,
                     std::uint8_t* out);

// Enciphers or deciphers as many whole groups of the engine's width as
// `blocks` holds and returns how many blocks that was; the caller does the
// rest one by one. The scalar engine does nothing.
std::size_t EncryptWide(SerpentEngine engine, const std::uint32_t (*roundKeys)[4],
                        const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);
std::size_t DecryptWide(SerpentEngine engine, const std::uint32_t (*roundKeys)[4],
                        const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);

}  // namespace quillock::serpent
