/*
 * Runs Serpent on several blocks at once by giving each block one 32-bit lane, so that each vector
 * variable holds the same state word of every block in the group and the round functions apply to
 * all of them together. EncryptWide and DecryptWide hand the engine to RunWide, which picks a
 * kernel; the kernel loads a group, transposes it into words, runs the rounds, transposes back and
 * stores. The result is the number of blocks done, a whole number of groups, and the cipher class
 * finishes the remainder block by block. The single-block BMI entry points wrap the portable
 * routines.
 */
#include "internal/serpent_simd.h"

#include "internal/serpent_sboxes.h"

#if defined(__x86_64__)
#include <immintrin.h>
// Every x86-64 processor has SSE2, so RunSse2 needs no target attribute. 32-bit x86 takes the
// other branch.
#define SERPENT_X86 1
#else
#define SERPENT_X86 0
#endif

namespace quillock::serpent {

#if SERPENT_X86

namespace {

// One block per lane; the compiler's vector extensions give the bitwise
// operators and shifts the round functions use.
using Lanes4 = std::uint32_t __attribute__((vector_size(16)));

// Turns four loaded blocks into words X0..X3 of all four, and back again: a
// 4 x 4 transpose of 32-bit words (within each 128-bit half for AVX2).
inline void Transpose4(__m128i& r0, __m128i& r1, __m128i& r2, __m128i& r3) {
  // With blocks a, b, c, d in r0..r3, t0 becomes a0 b0 a1 b1 and t1 becomes c0 d0 c1 d1, so r0
  // ends as a0 b0 c0 d0. All four temporaries are taken before any register is overwritten.
  const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
  const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
  r0 = _mm_unpacklo_epi64(t0, t1);
  r1 = _mm_unpackhi_epi64(t0, t1);
  r2 = _mm_unpacklo_epi64(t2, t3);
  r3 = _mm_unpackhi_epi64(t2, t3);
}

// For 11 blocks this runs two groups and returns 8, leaving blocks 8 to 10 to the caller. A group
// is loaded whole before any of it is stored, so in may equal out.
template <bool Decipher>
std::size_t RunSse2(const std::uint32_t (*k)[4], const std::uint8_t* in, std::uint8_t* out,
                    std::size_t blocks) {
  const std::size_t groups = blocks / 4;
  for (std::size_t g = 0; g < groups; ++g, in += 64, out += 64) {
    __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
    __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48));
    Transpose4(r0, r1, r2, r3);
    // These casts reinterpret the bits and convert nothing. The loads already give little-endian
    // words, so no byte swap is needed.
    Lanes4 x0 = Lanes4(r0), x1 = Lanes4(r1), x2 = Lanes4(r2), x3 = Lanes4(r3);
    if constexpr (Decipher) Decrypt(x0, x1, x2, x3, k); else Encrypt(x0, x1, x2, x3, k);
    r0 = __m128i(x0);
    r1 = __m128i(x1);
    r2 = __m128i(x2);
    r3 = __m128i(x3);
    Transpose4(r0, r1, r2, r3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), r0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), r1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), r2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), r3);
  }
  return groups * 4;
}

// Register i holds block i in its low half and block i + 4 in its high half.
__attribute__((target("avx2"))) inline __m256i LoadPair(const std::uint8_t* low,
                                                        const std::uint8_t* high) {
  // The cast leaves the upper half undefined; the insert then fills it.
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

__attribute__((target("avx2"))) inline void StorePair(std::uint8_t* low, std::uint8_t* high,
                                                      __m256i r) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(low), _mm256_castsi256_si128(r));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(high), _mm256_extracti128_si256(r, 1));
}

// The unpack instructions work within each 128-bit half, which is why LoadPair puts blocks four
// apart in one register: r0 ends with X0 of blocks 0 to 3 below and of blocks 4 to 7 above.
__attribute__((target("avx2"))) inline void Transpose8(__m256i& r0, __m256i& r1, __m256i& r2,
                                                       __m256i& r3) {
  const __m256i t0 = _mm256_unpacklo_epi32(r0, r1), t1 = _mm256_unpacklo_epi32(r2, r3);
  const __m256i t2 = _mm256_unpackhi_epi32(r0, r1), t3 = _mm256_unpackhi_epi32(r2, r3);
  r0 = _mm256_unpacklo_epi64(t0, t1);
  r1 = _mm256_unpackhi_epi64(t0, t1);
  r2 = _mm256_unpacklo_epi64(t2, t3);
  r3 = _mm256_unpackhi_epi64(t2, t3);
}

// Sixteen blocks per pass, as two independent groups of eight: a vector of
// sixteen lanes, which the compiler splits into pairs of AVX2 operations. The
// rounds are a chain of dependent steps; the second group fills the gaps.
using Lanes16 = std::uint32_t __attribute__((vector_size(64)));

// Loading and transposing use the 256-bit halves, while the rounds see all sixteen lanes as one
// vector; halves[0] is lanes 0 to 7.
union Group16 {
  Lanes16 words;
  __m256i halves[2];
};

// 40 blocks make two groups and return 32. Fewer than sixteen return 0 and are not passed on to
// the SSE2 kernel.
template <bool Decipher>
__attribute__((target("avx2"))) std::size_t RunAvx2(const std::uint32_t (*k)[4],
                                                    const std::uint8_t* in, std::uint8_t* out,
                                                    std::size_t blocks) {
  const std::size_t groups = blocks / 16;
  for (std::size_t g = 0; g < groups; ++g, in += 256, out += 256) {
    Group16 x[4];
    for (int h = 0; h < 2; ++h) {
      const std::uint8_t* p = in + 128 * h;
      // For h = 1, p is at block 8, so r0 pairs blocks 8 and 12.
      __m256i r0 = LoadPair(p, p + 64), r1 = LoadPair(p + 16, p + 80);
      __m256i r2 = LoadPair(p + 32, p + 96), r3 = LoadPair(p + 48, p + 112);
      Transpose8(r0, r1, r2, r3);
      x[0].halves[h] = r0;
      x[1].halves[h] = r1;
      x[2].halves[h] = r2;
      x[3].halves[h] = r3;
    }
    if constexpr (Decipher) {
      Decrypt(x[0].words, x[1].words, x[2].words, x[3].words, k);
    } else {
      Encrypt(x[0].words, x[1].words, x[2].words, x[3].words, k);
    }
    for (int h = 0; h < 2; ++h) {
      std::uint8_t* p = out + 128 * h;
      __m256i r0 = x[0].halves[h], r1 = x[1].halves[h], r2 = x[2].halves[h], r3 = x[3].halves[h];
      Transpose8(r0, r1, r2, r3);
      StorePair(p, p + 64, r0);
      StorePair(p + 16, p + 80, r1);
      StorePair(p + 32, p + 96, r2);
      StorePair(p + 48, p + 112, r3);
    }
  }
  return groups * 16;
}

// The engine is not checked against the processor here; the Serpent constructor has already
// lowered it to one that is supported. Scalar returns 0, which leaves every block to the
// single-block path.
template <bool Decipher>
std::size_t RunWide(SerpentEngine engine, const std::uint32_t (*k)[4], const std::uint8_t* in,
                    std::uint8_t* out, std::size_t blocks) {
  switch (engine) {
    case SerpentEngine::Avx2: return RunAvx2<Decipher>(k, in, out, blocks);
    case SerpentEngine::Sse2: return RunSse2<Decipher>(k, in, out, blocks);
    case SerpentEngine::Scalar: break;
  }
  return 0;
}

}  // namespace

// The attribute covers only this function and what is inlined into it. Call it only where BMI1 and
// BMI2 exist, as the Avx2 engine ensures.
__attribute__((target("bmi,bmi2"))) void EncryptBlockBmi(const std::uint32_t (*k)[4],
                                                          const std::uint8_t* in,
                                                          std::uint8_t* out) {
  EncryptBlock(k, in, out);
}

__attribute__((target("bmi,bmi2"))) void DecryptBlockBmi(const std::uint32_t (*k)[4],
                                                          const std::uint8_t* in,
                                                          std::uint8_t* out) {
  DecryptBlock(k, in, out);
}

std::size_t EncryptWide(SerpentEngine engine, const std::uint32_t (*k)[4],
                        const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  return RunWide<false>(engine, k, in, out, blocks);
}

std::size_t DecryptWide(SerpentEngine engine, const std::uint32_t (*k)[4],
                        const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  return RunWide<true>(engine, k, in, out, blocks);
}

#else  // no vector path on this processor family

void EncryptBlockBmi(const std::uint32_t (*k)[4], const std::uint8_t* in, std::uint8_t* out) {
  EncryptBlock(k, in, out);
}

void DecryptBlockBmi(const std::uint32_t (*k)[4], const std::uint8_t* in, std::uint8_t* out) {
  DecryptBlock(k, in, out);
}

// Zero blocks done makes the loop in EncipherBlocks start at block 0.
std::size_t EncryptWide(SerpentEngine, const std::uint32_t (*)[4], const std::uint8_t*,
                        std::uint8_t*, std::size_t) {
  return 0;
}

std::size_t DecryptWide(SerpentEngine, const std::uint32_t (*)[4], const std::uint8_t*,
                        std::uint8_t*, std::size_t) {
  return 0;
}

#endif

}  // namespace quillock::serpent
