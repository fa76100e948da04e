#pragma once
// Serpent on several blocks at once in vector registers: four blocks with
// SSE2, sixteen (two groups of eight) with AVX2. The blocks are transposed so
// that each 32-bit lane holds one block; the bitslice round functions then run
// unchanged.

#include <cstddef>
#include <cstdint>

#include "crypto/serpent.h"

namespace quillock::serpent {

bool HasSse2();
bool HasAvx2();

// Enciphers or deciphers as many whole groups of the path's width as `blocks`
// holds and returns how many blocks that was; the caller does the rest one by
// one. The scalar path and a path the processor lacks do nothing.
std::size_t EncryptWide(TSerpentWidePath path, const std::uint32_t (*roundKeys)[4],
                        const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);
std::size_t DecryptWide(TSerpentWidePath path, const std::uint32_t (*roundKeys)[4],
                        const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);

}  // namespace quillock::serpent
