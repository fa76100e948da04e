#include "internal/rijndael_aesni.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

#include <type_traits>

// These functions are compiled for the AES instructions whatever the build's
// baseline; they run only after the processor has said it has them.
#define AESNI_TARGET __attribute__((target("aes,sse4.1")))
#define VAES_TARGET __attribute__((target("aes,avx512f,vaes")))

namespace quillock::rijndael_aesni {
namespace {

// The round count as a compile-time constant, so that every kernel is
// straight-line code with its round keys held in registers.
template <class Run>
inline void WithRounds(unsigned rounds, Run run) {
  if (rounds == 10) {
    run(std::integral_constant<int, 10>());
  } else if (rounds == 12) {
    run(std::integral_constant<int, 12>());
  } else {
    run(std::integral_constant<int, 14>());
  }
}

// ---- one block per 128-bit register -----------------------------------------

AESNI_TARGET inline __m128i Load(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

AESNI_TARGET inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Column words are little-endian, so a round key's bytes lie in memory in
// the order the instructions expect.
template <int Nr>
AESNI_TARGET inline void LoadKeys(const RoundKeys& keys, __m128i (&k)[Nr + 1]) {
#pragma GCC unroll 15
  for (int r = 0; r <= Nr; ++r) k[r] = Load(keys[r]);
}

template <int Nr, int W>
AESNI_TARGET inline void EncryptLanes(const __m128i (&k)[Nr + 1], __m128i (&s)[W]) {
#pragma GCC unroll 8
  for (int j = 0; j < W; ++j) s[j] = _mm_xor_si128(s[j], k[0]);
#pragma GCC unroll 13
  for (int r = 1; r < Nr; ++r) {
#pragma GCC unroll 8
    for (int j = 0; j < W; ++j) s[j] = _mm_aesenc_si128(s[j], k[r]);
  }
#pragma GCC unroll 8
  for (int j = 0; j < W; ++j) s[j] = _mm_aesenclast_si128(s[j], k[Nr]);
}

// Every decryption round but the last, which ends in a plain XOR with round
// key 0; CBC merges its own XOR into that one.
template <int Nr, int W>
AESNI_TARGET inline void DecryptAllButLast(const __m128i (&k)[Nr + 1], __m128i (&s)[W]) {
#pragma GCC unroll 8
  for (int j = 0; j < W; ++j) s[j] = _mm_xor_si128(s[j], k[Nr]);
#pragma GCC unroll 13
  for (int r = Nr - 1; r >= 1; --r) {
#pragma GCC unroll 8
    for (int j = 0; j < W; ++j) s[j] = _mm_aesdec_si128(s[j], k[r]);
  }
}

template <int Nr, int W>
AESNI_TARGET inline void DecryptLanes(const __m128i (&k)[Nr + 1], __m128i (&s)[W]) {
  DecryptAllButLast<Nr, W>(k, s);
#pragma GCC unroll 8
  for (int j = 0; j < W; ++j) s[j] = _mm_aesdeclast_si128(s[j], k[0]);
}

template <int W>
AESNI_TARGET inline void LoadBlocks(const std::uint8_t* in, __m128i (&s)[W]) {
#pragma GCC unroll 8
  for (int j = 0; j < W; ++j) s[j] = Load(in + 16 * j);
}

template <int W>
AESNI_TARGET inline void StoreBlocks(std::uint8_t* out, const __m128i (&s)[W]) {
#pragma GCC unroll 8
  for (int j = 0; j < W; ++j) Store(out + 16 * j, s[j]);
}

template <int Nr>
AESNI_TARGET void EncryptBlockImpl(const RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out) {
  __m128i k[Nr + 1];
  LoadKeys<Nr>(keys, k);
  __m128i s[1] = {Load(in)};
  EncryptLanes<Nr, 1>(k, s);
  Store(out, s[0]);
}

template <int Nr>
AESNI_TARGET void DecryptBlockImpl(const RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out) {
  __m128i k[Nr + 1];
  LoadKeys<Nr>(keys, k);
  __m128i s[1] = {Load(in)};
  DecryptLanes<Nr, 1>(k, s);
  Store(out, s[0]);
}

// Eight blocks in flight keep both AES units busy despite the instructions'
// latency; all eight are loaded before any is stored, so in may equal out.
template <int Nr>
AESNI_TARGET void EncryptBlocksImpl(const RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                                    std::size_t blocks) {
  __m128i k[Nr + 1];
  LoadKeys<Nr>(keys, k);
  for (; blocks >= 8; blocks -= 8, in += 128, out += 128) {
    __m128i s[8];
    LoadBlocks<8>(in, s);
    EncryptLanes<Nr, 8>(k, s);
    StoreBlocks<8>(out, s);
  }
  for (; blocks > 0; --blocks, in += 16, out += 16) {
    __m128i s[1] = {Load(in)};
    EncryptLanes<Nr, 1>(k, s);
    Store(out, s[0]);
  }
}

template <int Nr>
AESNI_TARGET void DecryptBlocksImpl(const RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                                    std::size_t blocks) {
  __m128i k[Nr + 1];
  LoadKeys<Nr>(keys, k);
  for (; blocks >= 8; blocks -= 8, in += 128, out += 128) {
    __m128i s[8];
    LoadBlocks<8>(in, s);
    DecryptLanes<Nr, 8>(k, s);
    StoreBlocks<8>(out, s);
  }
  for (; blocks > 0; --blocks, in += 16, out += 16) {
    __m128i s[1] = {Load(in)};
    DecryptLanes<Nr, 1>(k, s);
    Store(out, s[0]);
  }
}

// CBC encryption is one long dependency chain, so its speed is the latency
// of the rounds. The XOR of the next plaintext block (and of round key 0) is
// folded into the last round key of the current block, which leaves nothing
// but AES instructions on that chain; the ciphertext is recovered beside it.
template <int Nr>
AESNI_TARGET void EncryptCbcImpl(const RoundKeys& keys, std::uint8_t* chain, const std::uint8_t* in,
                                 std::uint8_t* out, std::size_t blocks) {
  if (blocks == 0) return;
  __m128i k[Nr + 1];
  LoadKeys<Nr>(keys, k);
  __m128i state = _mm_xor_si128(_mm_xor_si128(Load(chain), Load(in)), k[0]);
  for (; blocks > 1; --blocks, in += 16, out += 16) {
#pragma GCC unroll 13
    for (int r = 1; r < Nr; ++r) state = _mm_aesenc_si128(state, k[r]);
    const __m128i nextInput = _mm_xor_si128(Load(in + 16), k[0]);
    state = _mm_aesenclast_si128(state, _mm_xor_si128(k[Nr], nextInput));
    Store(out, _mm_xor_si128(state, nextInput));
  }
#pragma GCC unroll 13
  for (int r = 1; r < Nr; ++r) state = _mm_aesenc_si128(state, k[r]);
  state = _mm_aesenclast_si128(state, k[Nr]);
  Store(out, state);
  Store(chain, state);
}

// Decryption of CBC blocks is independent: eight at a time, each combined
// with the ciphertext block before it through the last round's key XOR.
template <int Nr>
AESNI_TARGET void DecryptCbcImpl(const RoundKeys& keys, std::uint8_t* chain, const std::uint8_t* in,
                                 std::uint8_t* out, std::size_t blocks) {
  __m128i k[Nr + 1];
  LoadKeys<Nr>(keys, k);
  __m128i previous = Load(chain);
  for (; blocks >= 8; blocks -= 8, in += 128, out += 128) {
    __m128i c[8], s[8];
    LoadBlocks<8>(in, c);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) s[j] = c[j];
    DecryptAllButLast<Nr, 8>(k, s);
    s[0] = _mm_aesdeclast_si128(s[0], _mm_xor_si128(k[0], previous));
#pragma GCC unroll 8
    for (int j = 1; j < 8; ++j) s[j] = _mm_aesdeclast_si128(s[j], _mm_xor_si128(k[0], c[j - 1]));
    StoreBlocks<8>(out, s);
    previous = c[7];
  }
  for (; blocks > 0; --blocks, in += 16, out += 16) {
    const __m128i c = Load(in);
    __m128i s[1] = {c};
    DecryptAllButLast<Nr, 1>(k, s);
    Store(out, _mm_aesdeclast_si128(s[0], _mm_xor_si128(k[0], previous)));
    previous = c;
  }
  Store(chain, previous);
}

// ---- four blocks per 512-bit register ---------------------------------------

// The masked forms of broadcast, align and extract below select every lane,
// which makes them the plain instructions; the unmasked intrinsics draw false
// "uninitialized" warnings from GCC 12's headers.

// One block in all four lanes.
VAES_TARGET inline __m512i BroadcastBlock(__m128i block) {
  return _mm512_maskz_broadcast_i32x4(__mmask16(0xFFFF), block);
}

template <int Nr>
VAES_TARGET inline void LoadKeysWide(const RoundKeys& keys, __m512i (&k)[Nr + 1]) {
#pragma GCC unroll 15
  for (int r = 0; r <= Nr; ++r)
    k[r] = BroadcastBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(keys[r])));
}

template <int Nr, int W>
VAES_TARGET inline void EncryptLanesWide(const __m512i (&k)[Nr + 1], __m512i (&s)[W]) {
#pragma GCC unroll 8
  for (int j = 0; j < W; ++j) s[j] = _mm512_xor_si512(s[j], k[0]);
#pragma GCC unroll 13
  for (int r = 1; r < Nr; ++r) {
#pragma GCC unroll 8
    for (int j = 0; j < W; ++j) s[j] = _mm512_aesenc_epi128(s[j], k[r]);
  }
#pragma GCC unroll 8
  for (int j = 0; j < W; ++j) s[j] = _mm512_aesenclast_epi128(s[j], k[Nr]);
}

template <int Nr, int W>
VAES_TARGET inline void DecryptAllButLastWide(const __m512i (&k)[Nr + 1], __m512i (&s)[W]) {
#pragma GCC unroll 8
  for (int j = 0; j < W; ++j) s[j] = _mm512_xor_si512(s[j], k[Nr]);
#pragma GCC unroll 13
  for (int r = Nr - 1; r >= 1; --r) {
#pragma GCC unroll 8
    for (int j = 0; j < W; ++j) s[j] = _mm512_aesdec_epi128(s[j], k[r]);
  }
}

template <int Nr, int W>
VAES_TARGET inline void DecryptLanesWide(const __m512i (&k)[Nr + 1], __m512i (&s)[W]) {
  DecryptAllButLastWide<Nr, W>(k, s);
#pragma GCC unroll 8
  for (int j = 0; j < W; ++j) s[j] = _mm512_aesdeclast_epi128(s[j], k[0]);
}

template <int Nr, bool Decrypt, int W>
VAES_TARGET inline void CodeBookLanesWide(const __m512i (&k)[Nr + 1], __m512i (&s)[W]) {
  if constexpr (Decrypt) {
    DecryptLanesWide<Nr, W>(k, s);
  } else {
    EncryptLanesWide<Nr, W>(k, s);
  }
}

// The 64-bit lanes that hold the first `blocks` (1 to 3) blocks of a register.
inline __mmask8 FirstBlocks(std::size_t blocks) { return __mmask8((1u << (2 * blocks)) - 1); }

// Electronic code book over many blocks: eight registers (32 blocks) in
// flight, then whole registers, then the last one to three blocks under a mask.
template <int Nr, bool Decrypt>
VAES_TARGET void CodeBookWideImpl(const RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                                  std::size_t blocks) {
  __m512i k[Nr + 1];
  LoadKeysWide<Nr>(keys, k);
  for (; blocks >= 32; blocks -= 32, in += 512, out += 512) {
    __m512i s[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) s[j] = _mm512_loadu_si512(in + 64 * j);
    CodeBookLanesWide<Nr, Decrypt>(k, s);
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) _mm512_storeu_si512(out + 64 * j, s[j]);
  }
  for (; blocks >= 4; blocks -= 4, in += 64, out += 64) {
    __m512i s[1] = {_mm512_loadu_si512(in)};
    CodeBookLanesWide<Nr, Decrypt>(k, s);
    _mm512_storeu_si512(out, s[0]);
  }
  if (blocks > 0) {
    const __mmask8 mask = FirstBlocks(blocks);
    __m512i s[1] = {_mm512_maskz_loadu_epi64(mask, in)};
    CodeBookLanesWide<Nr, Decrypt>(k, s);
    _mm512_mask_storeu_epi64(out, mask, s[0]);
  }
}

// The ciphertext blocks one position earlier in the stream than those of c:
// lane 0 gets the last block of `before`, lanes 1 to 3 get blocks 0 to 2 of c.
VAES_TARGET inline __m512i PrecedingBlocks(__m512i c, __m512i before) {
  return _mm512_maskz_alignr_epi64(__mmask8(0xFF), c, before, 6);
}

template <int Nr>
VAES_TARGET void DecryptCbcWideImpl(const RoundKeys& keys, std::uint8_t* chain,
                                    const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  __m512i k[Nr + 1];
  LoadKeysWide<Nr>(keys, k);
  // Lane 3 holds the ciphertext block before the next one to decrypt.
  __m512i previous = BroadcastBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chain)));
  for (; blocks >= 32; blocks -= 32, in += 512, out += 512) {
    __m512i c[8], s[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) s[j] = c[j] = _mm512_loadu_si512(in + 64 * j);
    DecryptAllButLastWide<Nr, 8>(k, s);
    s[0] = _mm512_aesdeclast_epi128(s[0], _mm512_xor_si512(k[0], PrecedingBlocks(c[0], previous)));
#pragma GCC unroll 8
    for (int j = 1; j < 8; ++j)
      s[j] = _mm512_aesdeclast_epi128(s[j], _mm512_xor_si512(k[0], PrecedingBlocks(c[j], c[j - 1])));
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) _mm512_storeu_si512(out + 64 * j, s[j]);
    previous = c[7];
  }
  for (; blocks >= 4; blocks -= 4, in += 64, out += 64) {
    const __m512i c = _mm512_loadu_si512(in);
    __m512i s[1] = {c};
    DecryptAllButLastWide<Nr, 1>(k, s);
    s[0] = _mm512_aesdeclast_epi128(s[0], _mm512_xor_si512(k[0], PrecedingBlocks(c, previous)));
    _mm512_storeu_si512(out, s[0]);
    previous = c;
  }
  if (blocks > 0) {
    const __mmask8 mask = FirstBlocks(blocks);
    const __m512i c = _mm512_maskz_loadu_epi64(mask, in);
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * (blocks - 1)));
    __m512i s[1] = {c};
    DecryptAllButLastWide<Nr, 1>(k, s);
    s[0] = _mm512_aesdeclast_epi128(s[0], _mm512_xor_si512(k[0], PrecedingBlocks(c, previous)));
    _mm512_mask_storeu_epi64(out, mask, s[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), last);
    return;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), _mm512_maskz_extracti32x4_epi32(__mmask8(0xF), previous, 3));
}

}  // namespace

void EncryptBlock(const RoundKeys& keys, unsigned rounds, const std::uint8_t* in, std::uint8_t* out) {
  WithRounds(rounds, [&](auto nr) { EncryptBlockImpl<nr()>(keys, in, out); });
}

void DecryptBlock(const RoundKeys& keys, unsigned rounds, const std::uint8_t* in, std::uint8_t* out) {
  WithRounds(rounds, [&](auto nr) { DecryptBlockImpl<nr()>(keys, in, out); });
}

void EncryptBlocks(const RoundKeys& keys, unsigned rounds, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks) {
  WithRounds(rounds, [&](auto nr) { EncryptBlocksImpl<nr()>(keys, in, out, blocks); });
}

void DecryptBlocks(const RoundKeys& keys, unsigned rounds, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks) {
  WithRounds(rounds, [&](auto nr) { DecryptBlocksImpl<nr()>(keys, in, out, blocks); });
}

void EncryptBlocksWide(const RoundKeys& keys, unsigned rounds, const std::uint8_t* in,
                       std::uint8_t* out, std::size_t blocks) {
  WithRounds(rounds, [&](auto nr) { CodeBookWideImpl<nr(), false>(keys, in, out, blocks); });
}

void DecryptBlocksWide(const RoundKeys& keys, unsigned rounds, const std::uint8_t* in,
                       std::uint8_t* out, std::size_t blocks) {
  WithRounds(rounds, [&](auto nr) { CodeBookWideImpl<nr(), true>(keys, in, out, blocks); });
}

void EncryptCbc(const RoundKeys& keys, unsigned rounds, std::uint8_t* chain, const std::uint8_t* in,
                std::uint8_t* out, std::size_t blocks) {
  WithRounds(rounds, [&](auto nr) { EncryptCbcImpl<nr()>(keys, chain, in, out, blocks); });
}

void DecryptCbc(const RoundKeys& keys, unsigned rounds, std::uint8_t* chain, const std::uint8_t* in,
                std::uint8_t* out, std::size_t blocks) {
  WithRounds(rounds, [&](auto nr) { DecryptCbcImpl<nr()>(keys, chain, in, out, blocks); });
}

void DecryptCbcWide(const RoundKeys& keys, unsigned rounds, std::uint8_t* chain,
                    const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  WithRounds(rounds, [&](auto nr) { DecryptCbcWideImpl<nr()>(keys, chain, in, out, blocks); });
}

}  // namespace quillock::rijndael_aesni

#else  // not an x86 processor

#include <cstdlib>

namespace quillock::rijndael_aesni {

// Without the instructions the processor features answer false, so the
// kernels below are never reached; they exist only so that the cipher links.

void EncryptBlock(const RoundKeys&, unsigned, const std::uint8_t*, std::uint8_t*) { std::abort(); }
void DecryptBlock(const RoundKeys&, unsigned, const std::uint8_t*, std::uint8_t*) { std::abort(); }
void EncryptBlocks(const RoundKeys&, unsigned, const std::uint8_t*, std::uint8_t*, std::size_t) {
  std::abort();
}
void DecryptBlocks(const RoundKeys&, unsigned, const std::uint8_t*, std::uint8_t*, std::size_t) {
  std::abort();
}
void EncryptBlocksWide(const RoundKeys&, unsigned, const std::uint8_t*, std::uint8_t*, std::size_t) {
  std::abort();
}
void DecryptBlocksWide(const RoundKeys&, unsigned, const std::uint8_t*, std::uint8_t*, std::size_t) {
  std::abort();
}
void EncryptCbc(const RoundKeys&, unsigned, std::uint8_t*, const std::uint8_t*, std::uint8_t*,
                std::size_t) {
  std::abort();
}
void DecryptCbc(const RoundKeys&, unsigned, std::uint8_t*, const std::uint8_t*, std::uint8_t*,
                std::size_t) {
  std::abort();
}
void DecryptCbcWide(const RoundKeys&, unsigned, std::uint8_t*, const std::uint8_t*, std::uint8_t*,
                    std::size_t) {
  std::abort();
}

}  // namespace quillock::rijndael_aesni

#endif
