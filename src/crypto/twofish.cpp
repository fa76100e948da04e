#include "crypto/twofish.h"

#include <cstring>

#include "internal/byteorder.h"
#include "crypto/errors.h"
#include "base/secure_wipe.h"
#include "internal/twofish_tables.h"

namespace quillock {

namespace {

using GTables = std::uint32_t[4][256];

// ---- MDS tables, shared by every instance ------------------------------------

// Products in GF(2^8) modulo x^8+x^6+x^5+x^3+1 by the two MDS constants, built
// from shift-register divisions by x and by x^2.
constexpr std::uint8_t DivX(std::uint8_t y) { return std::uint8_t((y >> 1) ^ ((y & 1) ? 0xB4 : 0)); }
constexpr std::uint8_t DivX2(std::uint8_t y) {
  return std::uint8_t((y >> 2) ^ ((y & 2) ? 0xB4 : 0) ^ ((y & 1) ? 0x5A : 0));
}
constexpr std::uint8_t Mul5B(std::uint8_t y) { return std::uint8_t(y ^ DivX2(y)); }
constexpr std::uint8_t MulEF(std::uint8_t y) { return std::uint8_t(y ^ DivX(y) ^ DivX2(y)); }

constexpr std::uint32_t Pack(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return std::uint32_t(b0) | std::uint32_t(b1) << 8 | std::uint32_t(b2) << 16 |
         std::uint32_t(b3) << 24;
}

// Column t of the MDS matrix applied to the last q permutation of byte
// position t of h (q1, q0, q1, q0), so h ends in one lookup per byte.
struct MdsTables {
  std::uint32_t column[4][256];
};

MdsTables BuildMdsTables() {
  MdsTables m;
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t a = kTwofishQ0[x], b = kTwofishQ1[x];
    m.column[0][x] = Pack(b, Mul5B(b), MulEF(b), MulEF(b));
    m.column[1][x] = Pack(MulEF(a), MulEF(a), Mul5B(a), a);
    m.column[2][x] = Pack(Mul5B(b), MulEF(b), b, MulEF(b));
    m.column[3][x] = Pack(Mul5B(a), a, MulEF(a), Mul5B(a));
  }
  return m;
}

// Filled once per process, at the first construction of a cipher; the
// function-local static makes that first fill safe from any thread.
const MdsTables& Mds() {
  static const MdsTables tables = BuildMdsTables();
  return tables;
}

// ---- Key schedule -------------------------------------------------------------

inline std::uint8_t ByteOf(std::uint32_t w, int t) { return std::uint8_t(w >> (8 * t)); }

// The q permutation byte position t passes through at the stage that mixes in
// key word L[s]. Stages run from L[k-1] down to L[0]; the final q of each
// position lives in the MDS tables.
const std::uint8_t* const kStageQ[4][4] = {
    {kTwofishQ0, kTwofishQ0, kTwofishQ1, kTwofishQ1},  // L[0]
    {kTwofishQ0, kTwofishQ1, kTwofishQ0, kTwofishQ1},  // L[1]
    {kTwofishQ1, kTwofishQ1, kTwofishQ0, kTwofishQ0},  // L[2], keys above 128 bits
    {kTwofishQ1, kTwofishQ0, kTwofishQ0, kTwofishQ1},  // L[3], keys above 192 bits
};

// Byte position t of h up to the MDS table: the MDS column index for input y.
inline std::uint8_t QChain(int t, std::uint8_t y, const std::uint32_t* L, int k) {
  for (int s = k - 1; s >= 0; --s) y = kStageQ[s][t][y] ^ ByteOf(L[s], t);
  return y;
}

std::uint32_t H(std::uint32_t x, const std::uint32_t* L, int k, const MdsTables& mds) {
  std::uint32_t result = 0;
  for (int t = 0; t < 4; ++t) result ^= mds.column[t][QChain(t, ByteOf(x, t), L, k)];
  return result;
}

// Product in GF(2^8) modulo x^8+x^6+x^3+x^2+1, without branches on key bytes.
std::uint8_t RsMultiply(std::uint8_t a, std::uint8_t b) {
  unsigned product = 0, x = a;
  for (int i = 0; i < 8; ++i) {
    product ^= x & (0u - ((b >> i) & 1u));
    x = (x << 1) ^ (0x14Du & (0u - (x >> 7)));
  }
  return std::uint8_t(product);
}

// The Reed-Solomon code of eight key bytes, row 0 in the low byte.
std::uint32_t RsEncode(const std::uint8_t* m) {
  std::uint32_t word = 0;
  for (int row = 0; row < 4; ++row) {
    std::uint8_t s = 0;
    for (int c = 0; c < 8; ++c) s ^= RsMultiply(kTwofishRS[row][c], m[c]);
    word |= std::uint32_t(s) << (8 * row);
  }
  return word;
}

// ---- Rounds -------------------------------------------------------------------

// An empty barrier: the compiler keeps the sum in the order written instead of
// re-chaining it.
inline std::uint32_t Opaque(std::uint32_t x) {
  asm("" : "+r"(x));
  return x;
}

inline std::uint32_t G0(const GTables& s, std::uint32_t x) {
  return s[0][x & 0xFF] ^ s[1][(x >> 8) & 0xFF] ^ s[2][(x >> 16) & 0xFF] ^ s[3][x >> 24];
}

// g(ROL(x, 8)), with the rotation folded into the byte selection.
inline std::uint32_t G1(const GTables& s, std::uint32_t x) {
  return s[0][x >> 24] ^ s[1][x & 0xFF] ^ s[2][(x >> 8) & 0xFF] ^ s[3][(x >> 16) & 0xFF];
}

// N independent blocks go through every round together, so the lookups of one
// block fill the latency of the others. The halves trade roles from round to
// round instead of being exchanged.
template <std::size_t N>
struct Lanes {
  std::uint32_t a[N], b[N], c[N], d[N];
};

// A round waits for the one before it, so its latency sets the speed of CBC
// encryption. Of the two words a round reads, the one the previous round
// rotated last arrives a step later (the x0 side when enciphering, the x1 side
// when deciphering): the round key is added to the other side's g output
// first, leaving a single addition once the late one is ready.
template <std::size_t N>
inline void EncryptRound(const GTables& s, const std::uint32_t* k, const std::uint32_t* x0,
                         const std::uint32_t* x1, std::uint32_t* y0, std::uint32_t* y1) {
  for (std::size_t i = 0; i < N; ++i) {
    const std::uint32_t t0 = G0(s, x0[i]), t1 = G1(s, x1[i]);
    y0[i] = Ror32(y0[i] ^ (t0 + Opaque(t1 + k[0])), 1);
    y1[i] = Rol32(y1[i], 1) ^ (t0 + Opaque(2 * t1 + k[1]));
  }
}

template <std::size_t N>
inline void DecryptRound(const GTables& s, const std::uint32_t* k, const std::uint32_t* x0,
                         const std::uint32_t* x1, std::uint32_t* y0, std::uint32_t* y1) {
  for (std::size_t i = 0; i < N; ++i) {
    const std::uint32_t t0 = G0(s, x0[i]), t1 = G1(s, x1[i]);
    y0[i] = Rol32(y0[i], 1) ^ (t1 + Opaque(t0 + k[0]));
    y1[i] = Ror32(y1[i] ^ (2 * t1 + Opaque(t0 + k[1])), 1);
  }
}

// Rounds 2p and 2p+1.
template <std::size_t N>
inline void EncryptPass(const GTables& s, const std::uint32_t* k, Lanes<N>& v, int p) {
  EncryptRound<N>(s, k + 8 + 4 * p, v.a, v.b, v.c, v.d);
  EncryptRound<N>(s, k + 10 + 4 * p, v.c, v.d, v.a, v.b);
}

// Rounds 2p+1 and 2p, in that order.
template <std::size_t N>
inline void DecryptPass(const GTables& s, const std::uint32_t* k, Lanes<N>& v, int p) {
  DecryptRound<N>(s, k + 10 + 4 * p, v.a, v.b, v.c, v.d);
  DecryptRound<N>(s, k + 8 + 4 * p, v.c, v.d, v.a, v.b);
}

template <std::size_t N>
inline void Encrypt(const GTables& s, const std::uint32_t* k, const std::uint8_t* in,
                    std::uint8_t* out) {
  Lanes<N> v;
  for (std::size_t i = 0; i < N; ++i, in += 16) {
    v.a[i] = LoadLE32(in) ^ k[0];
    v.b[i] = LoadLE32(in + 4) ^ k[1];
    v.c[i] = LoadLE32(in + 8) ^ k[2];
    v.d[i] = LoadLE32(in + 12) ^ k[3];
  }
  EncryptPass(s, k, v, 0);
  EncryptPass(s, k, v, 1);
  EncryptPass(s, k, v, 2);
  EncryptPass(s, k, v, 3);
  EncryptPass(s, k, v, 4);
  EncryptPass(s, k, v, 5);
  EncryptPass(s, k, v, 6);
  EncryptPass(s, k, v, 7);
  for (std::size_t i = 0; i < N; ++i, out += 16) {
    StoreLE32(out, v.c[i] ^ k[4]);
    StoreLE32(out + 4, v.d[i] ^ k[5]);
    StoreLE32(out + 8, v.a[i] ^ k[6]);
    StoreLE32(out + 12, v.b[i] ^ k[7]);
  }
}

template <std::size_t N>
inline void Decrypt(const GTables& s, const std::uint32_t* k, const std::uint8_t* in,
                    std::uint8_t* out) {
  Lanes<N> v;
  for (std::size_t i = 0; i < N; ++i, in += 16) {
    v.a[i] = LoadLE32(in) ^ k[4];
    v.b[i] = LoadLE32(in + 4) ^ k[5];
    v.c[i] = LoadLE32(in + 8) ^ k[6];
    v.d[i] = LoadLE32(in + 12) ^ k[7];
  }
  DecryptPass(s, k, v, 7);
  DecryptPass(s, k, v, 6);
  DecryptPass(s, k, v, 5);
  DecryptPass(s, k, v, 4);
  DecryptPass(s, k, v, 3);
  DecryptPass(s, k, v, 2);
  DecryptPass(s, k, v, 1);
  DecryptPass(s, k, v, 0);
  for (std::size_t i = 0; i < N; ++i, out += 16) {
    StoreLE32(out, v.c[i] ^ k[0]);
    StoreLE32(out + 4, v.d[i] ^ k[1]);
    StoreLE32(out + 8, v.a[i] ^ k[2]);
    StoreLE32(out + 12, v.b[i] ^ k[3]);
  }
}

// Blocks per pass of the multi-block operations.
constexpr std::size_t kLanes = 4;

}  // namespace

Twofish::Twofish() { Mds(); }

void Twofish::ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) {
  const MdsTables& mds = Mds();
  // Short keys are padded with zero bytes to the next defined length, chosen
  // by bits: 132 bits make a 192-bit key of 16 key bytes and 8 zeros.
  const int k = sizeInBits <= 128 ? 2 : sizeInBits <= 192 ? 3 : 4;
  std::uint8_t padded[32] = {};
  std::memcpy(padded, key, sizeInBits / 8);

  std::uint32_t even[4], odd[4], sbox[4];
  for (int i = 0; i < k; ++i) {
    even[i] = LoadLE32(padded + 8 * i);
    odd[i] = LoadLE32(padded + 8 * i + 4);
    sbox[k - 1 - i] = RsEncode(padded + 8 * i);
  }

  for (int i = 0; i < 20; ++i) {
    const std::uint32_t a = H(std::uint32_t(2 * i) * 0x01010101u, even, k, mds);
    const std::uint32_t b = Rol32(H(std::uint32_t(2 * i + 1) * 0x01010101u, odd, k, mds), 8);
    SubKeys[2 * i] = a + b;
    SubKeys[2 * i + 1] = Rol32(a + 2 * b, 9);
  }

  for (int t = 0; t < 4; ++t)
    for (int x = 0; x < 256; ++x)
      KeySBoxes[t][x] = mds.column[t][QChain(t, std::uint8_t(x), sbox, k)];

  SecureFill(padded, 0);
  SecureFill(even, 0);
  SecureFill(odd, 0);
  SecureFill(sbox, 0);
}

void Twofish::EncipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  Encrypt<1>(KeySBoxes.Get(), SubKeys.Get(), in, out);
}

void Twofish::DecipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  Decrypt<1>(KeySBoxes.Get(), SubKeys.Get(), in, out);
}

void Twofish::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes)
    Encrypt<kLanes>(KeySBoxes.Get(), SubKeys.Get(), in, out);
  for (; blocks > 0; --blocks, in += 16, out += 16) Encrypt<1>(KeySBoxes.Get(), SubKeys.Get(), in, out);
}

void Twofish::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes)
    Decrypt<kLanes>(KeySBoxes.Get(), SubKeys.Get(), in, out);
  for (; blocks > 0; --blocks, in += 16, out += 16) Decrypt<1>(KeySBoxes.Get(), SubKeys.Get(), in, out);
}

// The iterated known-answer test: each step keys with the previous plaintexts
// and enciphers the previous ciphertext; the 49th ciphertext is compared.
bool Twofish::RunSelfCheck() {
  struct Expected { std::uint32_t bits; std::uint8_t cipher[16]; };
  static constexpr Expected kExpected[] = {
      {128, {0x5D, 0x9D, 0x4E, 0xEF, 0xFA, 0x91, 0x51, 0x57,
             0x55, 0x24, 0xF1, 0x15, 0x81, 0x5A, 0x12, 0xE0}},
      {192, {0xE7, 0x54, 0x49, 0x21, 0x2B, 0xEE, 0xF9, 0xF4,
             0xA3, 0x90, 0xBD, 0x86, 0x0A, 0x64, 0x09, 0x41}},
      {256, {0x37, 0xFE, 0x26, 0xFF, 0x1C, 0xF6, 0x61, 0x75,
             0xF5, 0xDD, 0xF4, 0xC3, 0x3B, 0x97, 0xA2, 0x05}},
  };
  Twofish cipher;
  bool ok = true;
  for (const auto& e : kExpected) {
    std::uint8_t key[32] = {}, block[16] = {};
    for (int step = 0; step < 49; ++step) {
      cipher.SetupKey(key, e.bits, nullptr);
      if (e.bits == 192) std::memcpy(key + 16, key, 8);
      if (e.bits == 256) std::memcpy(key + 16, key, 16);
      std::memcpy(key, block, 16);
      cipher.EncipherBlock(block, block);
      cipher.Wipe();
    }
    ok &= std::memcmp(block, e.cipher, 16) == 0;
  }
  return ok;
}

}  // namespace quillock
