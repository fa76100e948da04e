#include "crypto/rc2.h"

#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "internal/byteorder.h"
#include "base/secure_wipe.h"

namespace quillock {

namespace {

// The key expansion's permutation of the byte values.
constexpr std::uint8_t kPiTable[256] = {
    0xD9, 0x78, 0xF9, 0xC4, 0x19, 0xDD, 0xB5, 0xED, 0x28, 0xE9, 0xFD, 0x79, 0x4A, 0xA0, 0xD8, 0x9D,
    0xC6, 0x7E, 0x37, 0x83, 0x2B, 0x76, 0x53, 0x8E, 0x62, 0x4C, 0x64, 0x88, 0x44, 0x8B, 0xFB, 0xA2,
    0x17, 0x9A, 0x59, 0xF5, 0x87, 0xB3, 0x4F, 0x13, 0x61, 0x45, 0x6D, 0x8D, 0x09, 0x81, 0x7D, 0x32,
    0xBD, 0x8F, 0x40, 0xEB, 0x86, 0xB7, 0x7B, 0x0B, 0xF0, 0x95, 0x21, 0x22, 0x5C, 0x6B, 0x4E, 0x82,
    0x54, 0xD6, 0x65, 0x93, 0xCE, 0x60, 0xB2, 0x1C, 0x73, 0x56, 0xC0, 0x14, 0xA7, 0x8C, 0xF1, 0xDC,
    0x12, 0x75, 0xCA, 0x1F, 0x3B, 0xBE, 0xE4, 0xD1, 0x42, 0x3D, 0xD4, 0x30, 0xA3, 0x3C, 0xB6, 0x26,
    0x6F, 0xBF, 0x0E, 0xDA, 0x46, 0x69, 0x07, 0x57, 0x27, 0xF2, 0x1D, 0x9B, 0xBC, 0x94, 0x43, 0x03,
    0xF8, 0x11, 0xC7, 0xF6, 0x90, 0xEF, 0x3E, 0xE7, 0x06, 0xC3, 0xD5, 0x2F, 0xC8, 0x66, 0x1E, 0xD7,
    0x08, 0xE8, 0xEA, 0xDE, 0x80, 0x52, 0xEE, 0xF7, 0x84, 0xAA, 0x72, 0xAC, 0x35, 0x4D, 0x6A, 0x2A,
    0x96, 0x1A, 0xD2, 0x71, 0x5A, 0x15, 0x49, 0x74, 0x4B, 0x9F, 0xD0, 0x5E, 0x04, 0x18, 0xA4, 0xEC,
    0xC2, 0xE0, 0x41, 0x6E, 0x0F, 0x51, 0xCB, 0xCC, 0x24, 0x91, 0xAF, 0x50, 0xA1, 0xF4, 0x70, 0x39,
    0x99, 0x7C, 0x3A, 0x85, 0x23, 0xB8, 0xB4, 0x7A, 0xFC, 0x02, 0x36, 0x5B, 0x25, 0x55, 0x97, 0x31,
    0x2D, 0x5D, 0xFA, 0x98, 0xE3, 0x8A, 0x92, 0xAE, 0x05, 0xDF, 0x29, 0x10, 0x67, 0x6C, 0xBA, 0xC9,
    0xD3, 0x00, 0xE6, 0xCF, 0xE1, 0x9E, 0xA8, 0x2C, 0x63, 0x16, 0x01, 0x3F, 0x58, 0xE2, 0x89, 0xA9,
    0x0D, 0x38, 0x34, 0x1B, 0xAB, 0x33, 0xFF, 0xB0, 0xBB, 0x48, 0x0C, 0x5F, 0xB9, 0xB1, 0xCD, 0x2E,
    0xC5, 0xF3, 0xDB, 0x47, 0xE5, 0xA5, 0x9C, 0x77, 0x0A, 0xA6, 0x20, 0x68, 0xFE, 0x7F, 0xC1, 0xAD,
};

// The blocks' words stay in registers only when the steps working on them
// are inlined into one body; this makes sure of it at every optimisation
// level, not only where the compiler would choose to.
#define QUILLOCK_INLINE [[gnu::always_inline]] inline

// Calls step(0) .. step(N - 1) with compile-time constants, unrolled by
// construction, so no optimisation level leaves the blocks' words in arrays
// indexed at run time.
template <class Step, std::size_t... n>
QUILLOCK_INLINE void UnrolledSteps(Step& step, std::index_sequence<n...>) {
  (step(std::integral_constant<std::size_t, n>{}), ...);
}

template <std::size_t N, class Step>
QUILLOCK_INLINE void Unrolled(Step step) {
  UnrolledSteps(step, std::make_index_sequence<N>{});
}

using Word = std::uint16_t;

// Four words per block, N blocks in step so one block's dependent steps
// overlap the others'.
template <std::size_t N>
using Blocks = Word[N][4];

template <std::size_t N>
QUILLOCK_INLINE void LoadBlocks(const std::uint8_t* in, Blocks<N>& r) {
  Unrolled<N>([&](auto n) {
    Unrolled<4>([&](auto i) { r[n][i] = LoadLE16(in + 8 * n + 2 * i); });
  });
}

template <std::size_t N>
QUILLOCK_INLINE void StoreBlocks(std::uint8_t* out, const Blocks<N>& r) {
  Unrolled<N>([&](auto n) {
    Unrolled<4>([&](auto i) { StoreLE16(out + 8 * n + 2 * i, r[n][i]); });
  });
}

// (a AND b) + (NOT a AND c) written as c xor (a AND (b xor c)): the two terms
// share no bits, and this form takes two steps after a, the newest word.
inline Word Select(Word a, Word b, Word c) { return Word(c ^ (a & (b ^ c))); }

constexpr int kRotation[4] = {1, 2, 3, 5};

// One mixing step on word i of every block, with subkey word k.
template <int I, std::size_t N>
QUILLOCK_INLINE void Mix(Blocks<N>& r, Word k) {
  Unrolled<N>([&](auto n) {
    Word* w = r[n];
    const Word sum = Word(w[I] + k + Select(w[(I + 3) % 4], w[(I + 2) % 4], w[(I + 1) % 4]));
    w[I] = std::rotl(sum, kRotation[I]);
  });
}

template <int I, std::size_t N>
QUILLOCK_INLINE void Unmix(Blocks<N>& r, Word k) {
  Unrolled<N>([&](auto n) {
    Word* w = r[n];
    w[I] = Word(std::rotr(w[I], kRotation[I]) - k -
                Select(w[(I + 3) % 4], w[(I + 2) % 4], w[(I + 1) % 4]));
  });
}

template <std::size_t N>
QUILLOCK_INLINE void MixingRounds(Blocks<N>& r, const Word* k, int first, int count) {
  for (int j = first; j < first + 4 * count; j += 4) {
    Mix<0>(r, k[j]);
    Mix<1>(r, k[j + 1]);
    Mix<2>(r, k[j + 2]);
    Mix<3>(r, k[j + 3]);
  }
}

template <std::size_t N>
QUILLOCK_INLINE void UnmixingRounds(Blocks<N>& r, const Word* k, int last, int count) {
  for (int j = last; j > last - 4 * count; j -= 4) {
    Unmix<3>(r, k[j]);
    Unmix<2>(r, k[j - 1]);
    Unmix<1>(r, k[j - 2]);
    Unmix<0>(r, k[j - 3]);
  }
}

template <std::size_t N>
QUILLOCK_INLINE void MashingRound(Blocks<N>& r, const Word* k) {
  Unrolled<4>([&](auto i) {
    Unrolled<N>([&](auto n) { r[n][i] = Word(r[n][i] + k[r[n][(i + 3) % 4] & 63]); });
  });
}

template <std::size_t N>
QUILLOCK_INLINE void UnmashingRound(Blocks<N>& r, const Word* k) {
  Unrolled<4>([&](auto j) {
    constexpr std::size_t i = 3 - j;
    Unrolled<N>([&](auto n) { r[n][i] = Word(r[n][i] - k[r[n][(i + 3) % 4] & 63]); });
  });
}

// Five mixing rounds, a mashing round, six mixing rounds, a mashing round,
// five mixing rounds; subkey words 0 to 63 in order.
template <std::size_t N>
QUILLOCK_INLINE void Encrypt(const Word* k, const std::uint8_t* in, std::uint8_t* out) {
  Blocks<N> r;
  LoadBlocks(in, r);
  MixingRounds(r, k, 0, 5);
  MashingRound(r, k);
  MixingRounds(r, k, 20, 6);
  MashingRound(r, k);
  MixingRounds(r, k, 44, 5);
  StoreBlocks(out, r);
}

template <std::size_t N>
QUILLOCK_INLINE void Decrypt(const Word* k, const std::uint8_t* in, std::uint8_t* out) {
  Blocks<N> r;
  LoadBlocks(in, r);
  UnmixingRounds(r, k, 63, 5);
  UnmashingRound(r, k);
  UnmixingRounds(r, k, 43, 6);
  UnmashingRound(r, k);
  UnmixingRounds(r, k, 19, 5);
  StoreBlocks(out, r);
}

// Blocks processed in step by the multi-block operations; three keep the
// twelve words in registers, four already spill and run slower.
constexpr std::size_t kLanes = 3;

}  // namespace

// The expansion with an effective key length of 1024 bits: the key bytes are
// extended to 128 through the permutation, only the first byte is then
// replaced by its image, and nothing is masked.
void Rc2::ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) {
  // A key of four bits still supplies its one (partial) byte.
  const std::size_t t = sizeInBits >= 8 ? sizeInBits / 8 : 1;
  std::uint8_t l[128];
  std::memcpy(l, key, t);
  for (std::size_t i = t; i < 128; ++i) l[i] = kPiTable[std::uint8_t(l[i - 1] + l[i - t])];
  l[0] = kPiTable[l[0]];
  for (int i = 0; i < 64; ++i) ExpandedKey[i] = LoadLE16(l + 2 * i);
  SecureFill(l, 0);
}

void Rc2::EncipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  Encrypt<1>(ExpandedKey.Get(), in, out);
}

void Rc2::DecipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  Decrypt<1>(ExpandedKey.Get(), in, out);
}

void Rc2::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= kLanes; blocks -= kLanes, in += 8 * kLanes, out += 8 * kLanes)
    Encrypt<kLanes>(ExpandedKey.Get(), in, out);
  for (; blocks > 0; --blocks, in += 8, out += 8) Encrypt<1>(ExpandedKey.Get(), in, out);
}

void Rc2::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= kLanes; blocks -= kLanes, in += 8 * kLanes, out += 8 * kLanes)
    Decrypt<kLanes>(ExpandedKey.Get(), in, out);
  for (; blocks > 0; --blocks, in += 8, out += 8) Decrypt<1>(ExpandedKey.Get(), in, out);
}

bool Rc2::RunSelfCheck() {
  struct Vector { std::uint8_t key[16], cipher[8]; };
  static constexpr Vector kVectors[] = {
      {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
        0x0F},
       {0x50, 0xDC, 0x01, 0x62, 0xBD, 0x75, 0x7F, 0x31}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01},
       {0x21, 0x82, 0x9C, 0x78, 0xA9, 0xF9, 0xC0, 0x74}},
  };
  static constexpr std::uint8_t kPlain[8] = {};
  Rc2 cipher;
  bool ok = true;
  for (const auto& v : kVectors) ok &= cipher.PassesKnownAnswer(v.key, 128, kPlain, v.cipher);
  return ok;
}

}  // namespace quillock
