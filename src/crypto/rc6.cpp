#include "crypto/rc6.h"

#include <algorithm>
#include <cstring>

#include "internal/byteorder.h"
#include "base/secure_wipe.h"

namespace quillock {

namespace {

constexpr std::uint32_t kP32 = 0xB7E15163;
constexpr std::uint32_t kQ32 = 0x9E3779B9;
// Longest key in 32-bit words: 2048 bits.
constexpr std::size_t kMaxKeyWords = 64;

// The data-dependent rotation amount both halves of a round use.
inline std::uint32_t Mix(std::uint32_t x) { return Rol32(x * (2 * x + 1), 5); }

// The block functions take N blocks side by side. Every step is written once
// over an array of N lanes; with N fixed the compiler unrolls the lanes, so
// the multiply latencies of one block overlap the work of the others.
template <int N>
struct Lanes {
  std::uint32_t a[N], b[N], c[N], d[N];

  void Load(const std::uint8_t* in) {
    for (int k = 0; k < N; ++k, in += 16) {
      a[k] = LoadLE32(in);
      b[k] = LoadLE32(in + 4);
      c[k] = LoadLE32(in + 8);
      d[k] = LoadLE32(in + 12);
    }
  }

  void Store(std::uint8_t* out) const {
    for (int k = 0; k < N; ++k, out += 16) {
      StoreLE32(out, a[k]);
      StoreLE32(out + 4, b[k]);
      StoreLE32(out + 8, c[k]);
      StoreLE32(out + 12, d[k]);
    }
  }

  // Four rounds per pass: the words change roles instead of being exchanged,
  // and after four rounds every word is back in its own place.
  //
  // Each word that the next round multiplies also carries 2x + 1. Taken from
  // the rotated value before the key is added (2r + (2k + 1)), it is ready as
  // soon as the word itself, which takes one step off the chain of dependent
  // operations that bounds the speed of one block.
  void Encrypt(const std::uint32_t* s, const std::uint32_t* odd) {
    std::uint32_t b2[N], d2[N], a2[N], c2[N];
    for (int k = 0; k < N; ++k) {
      b[k] += s[0];
      d[k] += s[1];
      b2[k] = 2 * b[k] + 1;
      d2[k] = 2 * d[k] + 1;
    }
    for (int first = 2; first < 42; first += 8) {
      const std::uint32_t* sr = s + first;
      const std::uint32_t* oddr = odd + first;
      for (int k = 0; k < N; ++k)
        EncryptRound(a[k], a2[k], b[k], b2[k], c[k], c2[k], d[k], d2[k], sr, oddr);
      for (int k = 0; k < N; ++k)
        EncryptRound(b[k], b2[k], c[k], c2[k], d[k], d2[k], a[k], a2[k], sr + 2, oddr + 2);
      for (int k = 0; k < N; ++k)
        EncryptRound(c[k], c2[k], d[k], d2[k], a[k], a2[k], b[k], b2[k], sr + 4, oddr + 4);
      for (int k = 0; k < N; ++k)
        EncryptRound(d[k], d2[k], a[k], a2[k], b[k], b2[k], c[k], c2[k], sr + 6, oddr + 6);
    }
    for (int k = 0; k < N; ++k) {
      a[k] += s[42];
      c[k] += s[43];
    }
  }

  void Decrypt(const std::uint32_t* s) {
    for (int k = 0; k < N; ++k) {
      c[k] -= s[43];
      a[k] -= s[42];
    }
    for (int first = 34; first > 0; first -= 8) {
      const std::uint32_t* sr = s + first;
      for (int k = 0; k < N; ++k) DecryptRound(d[k], a[k], b[k], c[k], sr[6], sr[7]);
      for (int k = 0; k < N; ++k) DecryptRound(c[k], d[k], a[k], b[k], sr[4], sr[5]);
      for (int k = 0; k < N; ++k) DecryptRound(b[k], c[k], d[k], a[k], sr[2], sr[3]);
      for (int k = 0; k < N; ++k) DecryptRound(a[k], b[k], c[k], d[k], sr[0], sr[1]);
    }
    for (int k = 0; k < N; ++k) {
      d[k] -= s[1];
      b[k] -= s[0];
    }
  }

  // One round on the words in their roles A, B, C, D of that round; X2 is
  // 2X + 1 of word X.
  static void EncryptRound(std::uint32_t& A, std::uint32_t& A2, std::uint32_t B, std::uint32_t B2,
                           std::uint32_t& C, std::uint32_t& C2, std::uint32_t D, std::uint32_t D2,
                           const std::uint32_t* key, const std::uint32_t* keyOdd) {
    const std::uint32_t t = Rol32(B * B2, 5), u = Rol32(D * D2, 5);
    const std::uint32_t ra = Rol32(A ^ t, u), rc = Rol32(C ^ u, t);
    A = ra + key[0];
    A2 = 2 * ra + keyOdd[0];
    C = rc + key[1];
    C2 = 2 * rc + keyOdd[1];
  }

  static void DecryptRound(std::uint32_t& A, std::uint32_t B, std::uint32_t& C, std::uint32_t D,
                           std::uint32_t keyA, std::uint32_t keyC) {
    const std::uint32_t u = Mix(D), t = Mix(B);
    C = Ror32(C - keyC, t) ^ u;
    A = Ror32(A - keyA, u) ^ t;
  }
};

// Blocks side by side in the multi-block operations.
constexpr int kInterleave = 4;

// kInterleave blocks at a time, then the rest one by one.
template <bool Decipher>
void RunBlocks(const std::uint32_t* s, const std::uint32_t* odd, const std::uint8_t* in,
               std::uint8_t* out, std::size_t blocks) {
  for (; blocks >= kInterleave; blocks -= kInterleave, in += 16 * kInterleave,
                                out += 16 * kInterleave) {
    Lanes<kInterleave> x;
    x.Load(in);
    if constexpr (Decipher) x.Decrypt(s); else x.Encrypt(s, odd);
    x.Store(out);
  }
  for (; blocks > 0; --blocks, in += 16, out += 16) {
    Lanes<1> x;
    x.Load(in);
    if constexpr (Decipher) x.Decrypt(s); else x.Encrypt(s, odd);
    x.Store(out);
  }
}

}  // namespace

void Rc6::ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) {
  // Whole key bytes only; a key shorter than a byte leaves one zero word.
  const std::size_t n = sizeInBits / 8;
  std::uint8_t keyBytes[kMaxKeyWords * 4] = {};
  std::memcpy(keyBytes, key, n);
  std::uint32_t L[kMaxKeyWords];
  for (std::size_t i = 0; i < kMaxKeyWords; ++i) L[i] = LoadLE32(keyBytes + 4 * i);
  const std::size_t c = std::max<std::size_t>(1, (n + 3) / 4);

  KeyTable[0] = kP32;
  for (int i = 1; i < kKeyWords; ++i) KeyTable[i] = KeyTable[i - 1] + kQ32;

  std::uint32_t a = 0, b = 0;
  const std::size_t steps = 3 * std::max<std::size_t>(c, kKeyWords);
  for (std::size_t step = 0, i = 0, j = 0; step < steps; ++step) {
    a = KeyTable[i] = Rol32(KeyTable[i] + a + b, 3);
    b = L[j] = Rol32(L[j] + a + b, a + b);
    i = i + 1 == kKeyWords ? 0 : i + 1;
    j = j + 1 == c ? 0 : j + 1;
  }
  for (int i = 0; i < kKeyWords; ++i) KeyTableOdd[i] = 2 * KeyTable[i] + 1;
  SecureFill(keyBytes, 0);
  SecureFill(L, 0);
}

// Chained modes encipher one block after another, so this path sets the
// speed of CBC encryption: one block, straight through.
void Rc6::EncipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  Lanes<1> x;
  x.Load(in);
  x.Encrypt(KeyTable.Get(), KeyTableOdd.Get());
  x.Store(out);
}

void Rc6::DecipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  Lanes<1> x;
  x.Load(in);
  x.Decrypt(KeyTable.Get());
  x.Store(out);
}

void Rc6::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  RunBlocks<false>(KeyTable.Get(), KeyTableOdd.Get(), in, out, blocks);
}

void Rc6::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  RunBlocks<true>(KeyTable.Get(), KeyTableOdd.Get(), in, out, blocks);
}

bool Rc6::RunSelfCheck() {
  static constexpr std::uint8_t kPlain[16] = {0x02, 0x13, 0x24, 0x35, 0x46, 0x57, 0x68, 0x79,
                                              0x8A, 0x9B, 0xAC, 0xBD, 0xCE, 0xDF, 0xE0, 0xF1};
  static constexpr std::uint8_t kKey[32] = {
      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78,
      0x89, 0x9A, 0xAB, 0xBC, 0xCD, 0xDE, 0xEF, 0xF0, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  struct Case { std::uint32_t bits; std::uint8_t cipher[16]; };
  static constexpr Case kCases[] = {
      {128, {0x52, 0x4E, 0x19, 0x2F, 0x47, 0x15, 0xC6, 0x23,
             0x1F, 0x51, 0xF6, 0x36, 0x7E, 0xA4, 0x3F, 0x18}},
      {256, {0xC8, 0x24, 0x18, 0x16, 0xF0, 0xD7, 0xE4, 0x89,
             0x20, 0xAD, 0x16, 0xA1, 0x67, 0x4E, 0x5D, 0x48}},
  };
  Rc6 cipher;
  bool ok = true;
  for (const auto& v : kCases) ok &= cipher.PassesKnownAnswer(kKey, v.bits, kPlain, v.cipher);
  return ok;
}

}  // namespace quillock
