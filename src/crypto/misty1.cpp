#include "crypto/misty1.h"

#include <cstring>

#include "internal/byteorder.h"
#include "internal/misty1_tables.h"
#include "base/secure_wipe.h"

namespace quillock {
namespace {

// FI on 16-bit values. The first S9 and S7 steps come from two combined
// lookups (see kMisty1FiHigh); the last S9 step is the published table. The
// bits that bypass the last lookup are gathered while it runs.
inline std::uint32_t Fi(std::uint32_t x, std::uint32_t key) {
  const std::uint32_t s = kMisty1FiHigh[x >> 7] ^ kMisty1FiLow[x & 0x7F] ^ key;
  return kMisty1S9[s & 0x1FF] ^ ((s & 0xFE00) | (s >> 9));
}

}  // namespace

void Misty1::ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) {
  // A key shorter than 128 bits is padded with zero bytes at its end.
  std::uint8_t buffer[16] = {};
  std::memcpy(buffer, key, sizeInBits / 8 < 16 ? sizeInBits / 8 : 16);
  const std::uint32_t* k = MistyKey.Get();
  const std::uint32_t* kp = MistyKeyPrime.Get();
  for (int i = 0; i < 8; ++i) MistyKey[i] = LoadBE16(buffer + 2 * i);
  for (int i = 0; i < 8; ++i) MistyKeyPrime[i] = Fi(k[i], k[(i + 1) % 8]);
  for (int i = 0; i < 8; ++i) {
    foKeys_[i] = {k[i], kp[(i + 5) % 8], k[(i + 2) % 8], kp[(i + 1) % 8],
                  k[(i + 7) % 8], kp[(i + 3) % 8], k[(i + 4) % 8]};
  }
  for (int i = 0; i < 10; ++i) {
    const int h = i / 2;
    flKeys_[i] = i % 2 == 0 ? FlKeys{k[h], kp[(h + 6) % 8]} : FlKeys{kp[(h + 2) % 8], k[(h + 4) % 8]};
  }
  SecureFill(buffer, 0);
}

// The round functions work on N independent blocks at once, step by step, so
// that the lookups of one block overlap the dependent chain of another. Each
// 32-bit half of a block is kept as its two 16-bit halves, which is how FL
// and FO consume it.
namespace {

template <std::size_t N>
struct Halves {
  std::uint32_t hi[N], lo[N];
};

template <std::size_t N>
inline void Fl(Halves<N>& x, std::uint32_t andKey, std::uint32_t orKey) {
  for (std::size_t b = 0; b < N; ++b) {
    x.lo[b] ^= x.hi[b] & andKey;
    x.hi[b] ^= x.lo[b] | orKey;
  }
}

template <std::size_t N>
inline void FlInv(Halves<N>& x, std::uint32_t andKey, std::uint32_t orKey) {
  for (std::size_t b = 0; b < N; ++b) {
    x.hi[b] ^= x.lo[b] | orKey;
    x.lo[b] ^= x.hi[b] & andKey;
  }
}

// target ^= FO(x) for each block. The three FI steps are
//   t0 := FI(t0 ^ ko1, ki1) ^ t1;  t1 := FI(t1 ^ ko2, ki2) ^ t0;  t0 := FI(t0 ^ ko3, ki3) ^ t1
// with the XORs grouped so that only one follows each FI on the dependent path.
template <std::size_t N, class Keys>
inline void XorFo(Halves<N>& target, const Halves<N>& x, const Keys& k) {
  for (std::size_t b = 0; b < N; ++b) {
    const std::uint32_t f1 = Fi(x.hi[b] ^ k.ko1, k.ki1);
    const std::uint32_t f2 = Fi(x.lo[b] ^ k.ko2, k.ki2);
    const std::uint32_t t0 = f1 ^ x.lo[b];
    const std::uint32_t t1 = f2 ^ t0;
    const std::uint32_t f3 = Fi(f1 ^ (x.lo[b] ^ k.ko3), k.ki3);
    target.hi[b] ^= t1 ^ k.ko4;
    target.lo[b] ^= f3 ^ t1;
  }
}

template <std::size_t N>
inline void Load(const std::uint8_t* in, Halves<N>& first, Halves<N>& second) {
  for (std::size_t b = 0; b < N; ++b) {
    first.hi[b] = LoadBE16(in + 8 * b);
    first.lo[b] = LoadBE16(in + 8 * b + 2);
    second.hi[b] = LoadBE16(in + 8 * b + 4);
    second.lo[b] = LoadBE16(in + 8 * b + 6);
  }
}

template <std::size_t N>
inline void Store(std::uint8_t* out, const Halves<N>& first, const Halves<N>& second) {
  for (std::size_t b = 0; b < N; ++b) {
    StoreBE16(out + 8 * b, std::uint16_t(first.hi[b]));
    StoreBE16(out + 8 * b + 2, std::uint16_t(first.lo[b]));
    StoreBE16(out + 8 * b + 4, std::uint16_t(second.hi[b]));
    StoreBE16(out + 8 * b + 6, std::uint16_t(second.lo[b]));
  }
}

}  // namespace

// A plaintext block holds D0 in its first half and D1 in its second; the
// ciphertext the other way round.
template <std::size_t N>
inline void Misty1::EncipherRun(const std::uint8_t* in, std::uint8_t* out) const {
  Halves<N> d0, d1;
  Load(in, d0, d1);
  for (int r = 0; r < 8; r += 2) {
    Fl(d0, flKeys_[r].andKey, flKeys_[r].orKey);
    Fl(d1, flKeys_[r + 1].andKey, flKeys_[r + 1].orKey);
    XorFo(d1, d0, foKeys_[r]);
    XorFo(d0, d1, foKeys_[r + 1]);
  }
  Fl(d0, flKeys_[8].andKey, flKeys_[8].orKey);
  Fl(d1, flKeys_[9].andKey, flKeys_[9].orKey);
  Store(out, d1, d0);
}

template <std::size_t N>
inline void Misty1::DecipherRun(const std::uint8_t* in, std::uint8_t* out) const {
  Halves<N> d0, d1;
  Load(in, d1, d0);
  FlInv(d0, flKeys_[8].andKey, flKeys_[8].orKey);
  FlInv(d1, flKeys_[9].andKey, flKeys_[9].orKey);
  for (int r = 6; r >= 0; r -= 2) {
    XorFo(d0, d1, foKeys_[r + 1]);
    XorFo(d1, d0, foKeys_[r]);
    FlInv(d1, flKeys_[r + 1].andKey, flKeys_[r + 1].orKey);
    FlInv(d0, flKeys_[r].andKey, flKeys_[r].orKey);
  }
  Store(out, d0, d1);
}

void Misty1::EncipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  EncipherRun<1>(in, out);
}

void Misty1::DecipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  DecipherRun<1>(in, out);
}

void Misty1::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= kInterleave; blocks -= kInterleave, in += 8 * kInterleave, out += 8 * kInterleave)
    EncipherRun<kInterleave>(in, out);
  for (; blocks > 0; --blocks, in += 8, out += 8) EncipherRun<1>(in, out);
}

void Misty1::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= kInterleave; blocks -= kInterleave, in += 8 * kInterleave, out += 8 * kInterleave)
    DecipherRun<kInterleave>(in, out);
  for (; blocks > 0; --blocks, in += 8, out += 8) DecipherRun<1>(in, out);
}

bool Misty1::RunSelfCheck() {
  static constexpr std::uint8_t kKey[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                            0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  struct Vector { std::uint8_t plain[8], cipher[8]; };
  static constexpr Vector kVectors[] = {
      {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, {0x8B, 0x1D, 0xA5, 0xF5, 0x6A, 0xB3, 0xD0, 0x7C}},
      {{0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}, {0x04, 0xB6, 0x82, 0x40, 0xB1, 0x3B, 0xE9, 0x5D}},
  };
  Misty1 cipher;
  bool ok = true;
  for (const auto& v : kVectors) ok &= cipher.PassesKnownAnswer(kKey, 128, v.plain, v.cipher);
  return ok;
}

}  // namespace quillock
