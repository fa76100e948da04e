#include "crypto/misty1.h"

#include <cstring>

#include "crypto/byteorder.h"
#include "crypto/misty1_tables.h"
#include "crypto/secure_wipe.h"

namespace quillock {
namespace {

// FI on 16-bit values. The first S9 and S7 steps come from two combined
// lookups (see kMisty1FiHigh); the last S9 step is the published table.
inline std::uint32_t Fi(std::uint32_t x, std::uint32_t key) {
  const std::uint32_t s = kMisty1FiHigh[x >> 7] ^ kMisty1FiLow[x & 0x7F] ^ key;
  return (s & 0xFE00) | (kMisty1S9[s & 0x1FF] ^ (s >> 9));
}

}  // namespace

TMisty1::TMisty1() {
  SecureFill(MistyKey, 0);
  SecureFill(MistyKeyPrime, 0);
  SecureFill(foKeys_, 0);
  SecureFill(flKeys_, 0);
}

TMisty1::~TMisty1() { Wipe(); }

void TMisty1::Wipe() {
  SecureFill(MistyKey, 0);
  SecureFill(MistyKeyPrime, 0);
  SecureFill(foKeys_, 0);
  SecureFill(flKeys_, 0);
  TBlockCipher64::Wipe();
}

void TMisty1::ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) {
  // A key shorter than 128 bits is padded with zero bytes at its end.
  std::uint8_t buffer[16] = {};
  std::memcpy(buffer, key, sizeInBits / 8 < 16 ? sizeInBits / 8 : 16);
  const std::uint32_t* k = MistyKey;
  const std::uint32_t* kp = MistyKeyPrime;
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
// that the lookups of one block overlap the dependent chain of another.
namespace {

template <std::size_t N>
inline void Fl(std::uint32_t (&x)[N], std::uint32_t andKey, std::uint32_t orKey) {
  for (std::size_t b = 0; b < N; ++b) {
    std::uint32_t d0 = x[b] >> 16, d1 = x[b] & 0xFFFF;
    d1 ^= d0 & andKey;
    d0 ^= d1 | orKey;
    x[b] = (d0 << 16) | d1;
  }
}

template <std::size_t N>
inline void FlInv(std::uint32_t (&x)[N], std::uint32_t andKey, std::uint32_t orKey) {
  for (std::size_t b = 0; b < N; ++b) {
    std::uint32_t d0 = x[b] >> 16, d1 = x[b] & 0xFFFF;
    d0 ^= d1 | orKey;
    d1 ^= d0 & andKey;
    x[b] = (d0 << 16) | d1;
  }
}

// target ^= FO(x) for each block.
template <std::size_t N, class Keys>
inline void XorFo(std::uint32_t (&target)[N], const std::uint32_t (&x)[N], const Keys& k) {
  std::uint32_t t0[N], t1[N];
  for (std::size_t b = 0; b < N; ++b) {
    t0[b] = x[b] >> 16;
    t1[b] = x[b] & 0xFFFF;
  }
  for (std::size_t b = 0; b < N; ++b) t0[b] = Fi(t0[b] ^ k.ko1, k.ki1) ^ t1[b];
  for (std::size_t b = 0; b < N; ++b) t1[b] = Fi(t1[b] ^ k.ko2, k.ki2) ^ t0[b];
  for (std::size_t b = 0; b < N; ++b) t0[b] = Fi(t0[b] ^ k.ko3, k.ki3) ^ t1[b];
  for (std::size_t b = 0; b < N; ++b) target[b] ^= ((t1[b] ^ k.ko4) << 16) | t0[b];
}

}  // namespace

template <std::size_t N>
inline void TMisty1::Encrypt(std::uint32_t (&d0)[N], std::uint32_t (&d1)[N]) const {
  for (int r = 0; r < 8; r += 2) {
    Fl(d0, flKeys_[r].andKey, flKeys_[r].orKey);
    Fl(d1, flKeys_[r + 1].andKey, flKeys_[r + 1].orKey);
    XorFo(d1, d0, foKeys_[r]);
    XorFo(d0, d1, foKeys_[r + 1]);
  }
  Fl(d0, flKeys_[8].andKey, flKeys_[8].orKey);
  Fl(d1, flKeys_[9].andKey, flKeys_[9].orKey);
}

template <std::size_t N>
inline void TMisty1::Decrypt(std::uint32_t (&d0)[N], std::uint32_t (&d1)[N]) const {
  FlInv(d0, flKeys_[8].andKey, flKeys_[8].orKey);
  FlInv(d1, flKeys_[9].andKey, flKeys_[9].orKey);
  for (int r = 6; r >= 0; r -= 2) {
    XorFo(d0, d1, foKeys_[r + 1]);
    XorFo(d1, d0, foKeys_[r]);
    FlInv(d1, flKeys_[r + 1].andKey, flKeys_[r + 1].orKey);
    FlInv(d0, flKeys_[r].andKey, flKeys_[r].orKey);
  }
}

// A ciphertext block holds D1 in its first half and D0 in its second.
template <std::size_t N>
inline void TMisty1::EncipherRun(const std::uint8_t* in, std::uint8_t* out) const {
  std::uint32_t d0[N], d1[N];
  for (std::size_t b = 0; b < N; ++b) {
    d0[b] = LoadBE32(in + 8 * b);
    d1[b] = LoadBE32(in + 8 * b + 4);
  }
  Encrypt(d0, d1);
  for (std::size_t b = 0; b < N; ++b) {
    StoreBE32(out + 8 * b, d1[b]);
    StoreBE32(out + 8 * b + 4, d0[b]);
  }
}

template <std::size_t N>
inline void TMisty1::DecipherRun(const std::uint8_t* in, std::uint8_t* out) const {
  std::uint32_t d0[N], d1[N];
  for (std::size_t b = 0; b < N; ++b) {
    d1[b] = LoadBE32(in + 8 * b);
    d0[b] = LoadBE32(in + 8 * b + 4);
  }
  Decrypt(d0, d1);
  for (std::size_t b = 0; b < N; ++b) {
    StoreBE32(out + 8 * b, d0[b]);
    StoreBE32(out + 8 * b + 4, d1[b]);
  }
}

void TMisty1::EncipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  EncipherRun<1>(in, out);
}

void TMisty1::DecipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  DecipherRun<1>(in, out);
}

void TMisty1::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= 4; blocks -= 4, in += 32, out += 32) EncipherRun<4>(in, out);
  for (; blocks > 0; --blocks, in += 8, out += 8) EncipherRun<1>(in, out);
}

void TMisty1::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= 4; blocks -= 4, in += 32, out += 32) DecipherRun<4>(in, out);
  for (; blocks > 0; --blocks, in += 8, out += 8) DecipherRun<1>(in, out);
}

bool TMisty1::RunSelfCheck() {
  static constexpr std::uint8_t kKey[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                            0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  struct Vector { std::uint8_t plain[8], cipher[8]; };
  static constexpr Vector kVectors[] = {
      {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, {0x8B, 0x1D, 0xA5, 0xF5, 0x6A, 0xB3, 0xD0, 0x7C}},
      {{0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}, {0x04, 0xB6, 0x82, 0x40, 0xB1, 0x3B, 0xE9, 0x5D}},
  };
  TMisty1 cipher;
  cipher.SetupKey(kKey, 128, nullptr);
  bool ok = true;
  for (const auto& v : kVectors) {
    std::uint8_t work[8];
    cipher.EncipherBlock(v.plain, work);
    ok &= std::memcmp(work, v.cipher, 8) == 0;
    cipher.DecipherBlock(work, work);
    ok &= std::memcmp(work, v.plain, 8) == 0;
  }
  cipher.Wipe();
  return ok;
}

}  // namespace quillock
