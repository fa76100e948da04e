#include "crypto/mars.h"

#include <cstring>

#include "internal/byteorder.h"
#include "crypto/errors.h"
#include "internal/mars_tables.h"
#include "base/secure_wipe.h"

namespace quillock {

namespace {

constexpr std::size_t kMaxKeyWords = 39;

// Four S-box words (265 to 268) that are rotated into the multiplication keys.
constexpr const std::uint32_t* kFixPatterns = kMarsSBox + 265;

// The box's halves, indexed by one byte of a word.
inline std::uint32_t S0(std::size_t byte) { return kMarsSBox[byte]; }
inline std::uint32_t S1(std::size_t byte) { return kMarsSBox[256 + byte]; }
inline std::size_t Byte0(std::uint32_t w) { return w & 0xFF; }
inline std::size_t Byte1(std::uint32_t w) { return (w >> 8) & 0xFF; }
inline std::size_t Byte2(std::uint32_t w) { return (w >> 16) & 0xFF; }
inline std::size_t Byte3(std::uint32_t w) { return w >> 24; }

// The four data words of one block. The rounds never move words around:
// each round names them in their rotated order instead.
struct Words {
  std::uint32_t a, b, c, d;
  std::uint32_t ahead;  // prepared for the next core round while enciphering
};

inline Words Load(const std::uint8_t* p) {
  return {LoadLE32(p), LoadLE32(p + 4), LoadLE32(p + 8), LoadLE32(p + 12), 0};
}

inline void Store(std::uint8_t* p, const Words& x) {
  StoreLE32(p, x.a);
  StoreLE32(p + 4, x.b);
  StoreLE32(p + 8, x.c);
  StoreLE32(p + 12, x.d);
}

// ---- the unkeyed mixing rounds --------------------------------------------

inline void ForwardMix(std::uint32_t& d0, std::uint32_t& d1, std::uint32_t& d2, std::uint32_t& d3) {
  d1 ^= S0(Byte0(d0));
  d1 += S1(Byte1(d0));
  d2 += S0(Byte2(d0));
  d3 ^= S1(Byte3(d0));
  d0 = Ror32(d0, 24);
}

inline void UndoForwardMix(std::uint32_t& d0, std::uint32_t& d1, std::uint32_t& d2,
                           std::uint32_t& d3) {
  d0 = Rol32(d0, 24);
  d3 ^= S1(Byte3(d0));
  d2 -= S0(Byte2(d0));
  d1 -= S1(Byte1(d0));
  d1 ^= S0(Byte0(d0));
}

inline void BackwardMix(std::uint32_t& d0, std::uint32_t& d1, std::uint32_t& d2,
                        std::uint32_t& d3) {
  d1 ^= S1(Byte0(d0));
  d2 -= S0(Byte3(d0));
  d3 -= S1(Byte2(d0));
  d3 ^= S0(Byte1(d0));
  d0 = Rol32(d0, 24);
}

inline void UndoBackwardMix(std::uint32_t& d0, std::uint32_t& d1, std::uint32_t& d2,
                            std::uint32_t& d3) {
  d0 = Ror32(d0, 24);
  d3 ^= S0(Byte1(d0));
  d3 += S1(Byte2(d0));
  d2 += S0(Byte3(d0));
  d1 ^= S1(Byte0(d0));
}

// ---- the keyed core rounds ------------------------------------------------
//
// When enciphering, each core round's input word d0 is the one the round
// before has just finished: the rounds form one chain, and its length sets
// the speed of the chaining modes that cannot interleave blocks. Two
// inputs of the E-function are therefore prepared by the round before, in
// Words::ahead: m = d0 + k[0] in rounds 0 to 7 (d0 there is d1 + l, and the
// key word can be added to d1 before l is known), and t = ROL(d0, 13) in
// rounds 8 to 15 (d0 there is d1 XOR r, and the rotation distributes over XOR).

struct EOutput {
  std::uint32_t l, m, r, product;
};

// The E-function on m = d0 + k[0] and t = ROL(d0, 13): an S-box word, a
// key-dependent rotation and a multiplication by the (fixed) odd key word
// k[1]. The two rotated products are combined before the S-box word arrives.
inline EOutput E(std::uint32_t m, std::uint32_t t, const std::uint32_t* k) {
  const std::uint32_t product = t * k[1];
  const std::uint32_t r1 = Rol32(product, 5);
  const std::uint32_t r2 = Rol32(product, 10);
  const std::uint32_t l = kMarsSBox[m & 0x1FF] ^ (r1 ^ r2);  // nine bits: the whole box
  return {Rol32(l, r2), Rol32(m, r1), r2, product};
}

inline EOutput E(std::uint32_t d0, const std::uint32_t* k) { return E(d0 + k[0], Rol32(d0, 13), k); }

// Rounds 0 to 7 add the E-function's left output to d1, rounds 8 to 15 to d3.
// ahead: this round's m on entry, the next round's on return.
inline void CoreLow(std::uint32_t& d0, std::uint32_t& d1, std::uint32_t& d2, std::uint32_t& d3,
                    std::uint32_t& ahead, const std::uint32_t* k) {
  const std::uint32_t t = Rol32(d0, 13);
  const EOutput e = E(ahead, t, k);
  ahead = (d1 + k[2]) + e.l;  // d1 + l is the next round's d0
  d0 = t;
  d2 += e.m;
  d1 += e.l;
  d3 ^= e.r;
}

// ahead: this round's t on entry, the next round's on return.
inline void CoreHigh(std::uint32_t& d0, std::uint32_t& d1, std::uint32_t& d2, std::uint32_t& d3,
                     std::uint32_t& ahead, const std::uint32_t* k) {
  const std::uint32_t t = ahead;
  const EOutput e = E(d0 + k[0], t, k);
  ahead = Rol32(d1, 13) ^ Rol32(e.product, 23);  // ROL(d1 XOR r, 13), r = ROL(product, 10)
  d0 = t;
  d2 += e.m;
  d3 += e.l;
  d1 ^= e.r;
}

inline void UndoCoreLow(std::uint32_t& d0, std::uint32_t& d1, std::uint32_t& d2,
                        std::uint32_t& d3, const std::uint32_t* k) {
  d0 = Ror32(d0, 13);
  const EOutput e = E(d0, k);
  d2 -= e.m;
  d1 -= e.l;
  d3 ^= e.r;
}

inline void UndoCoreHigh(std::uint32_t& d0, std::uint32_t& d1, std::uint32_t& d2,
                         std::uint32_t& d3, const std::uint32_t* k) {
  d0 = Ror32(d0, 13);
  const EOutput e = E(d0, k);
  d2 -= e.m;
  d3 -= e.l;
  d1 ^= e.r;
}

// ---- whole blocks -----------------------------------------------------------
//
// Each step is applied to every block of the pack before the next step, so
// several independent blocks keep the multiplier and the loads busy together.
// Forced inline: the words must live in registers, not behind a reference
// that might alias the key words.

template <class... W>
[[gnu::always_inline]] inline void Encrypt(const std::uint32_t* k, W&... x) {
  ((x.a += k[0], x.b += k[1], x.c += k[2], x.d += k[3]), ...);

  (ForwardMix(x.a, x.b, x.c, x.d), ...); ((x.a += x.d), ...);
  (ForwardMix(x.b, x.c, x.d, x.a), ...); ((x.b += x.c), ...);
  (ForwardMix(x.c, x.d, x.a, x.b), ...);
  (ForwardMix(x.d, x.a, x.b, x.c), ...);
  (ForwardMix(x.a, x.b, x.c, x.d), ...); ((x.a += x.d), ...);
  (ForwardMix(x.b, x.c, x.d, x.a), ...); ((x.b += x.c), ...);
  (ForwardMix(x.c, x.d, x.a, x.b), ...);
  (ForwardMix(x.d, x.a, x.b, x.c), ...);

  ((x.ahead = x.a + k[4]), ...);
  (CoreLow(x.a, x.b, x.c, x.d, x.ahead, k + 4), ...);
  (CoreLow(x.b, x.c, x.d, x.a, x.ahead, k + 6), ...);
  (CoreLow(x.c, x.d, x.a, x.b, x.ahead, k + 8), ...);
  (CoreLow(x.d, x.a, x.b, x.c, x.ahead, k + 10), ...);
  (CoreLow(x.a, x.b, x.c, x.d, x.ahead, k + 12), ...);
  (CoreLow(x.b, x.c, x.d, x.a, x.ahead, k + 14), ...);
  (CoreLow(x.c, x.d, x.a, x.b, x.ahead, k + 16), ...);
  (CoreLow(x.d, x.a, x.b, x.c, x.ahead, k + 18), ...);
  ((x.ahead = Rol32(x.a, 13)), ...);
  (CoreHigh(x.a, x.b, x.c, x.d, x.ahead, k + 20), ...);
  (CoreHigh(x.b, x.c, x.d, x.a, x.ahead, k + 22), ...);
  (CoreHigh(x.c, x.d, x.a, x.b, x.ahead, k + 24), ...);
  (CoreHigh(x.d, x.a, x.b, x.c, x.ahead, k + 26), ...);
  (CoreHigh(x.a, x.b, x.c, x.d, x.ahead, k + 28), ...);
  (CoreHigh(x.b, x.c, x.d, x.a, x.ahead, k + 30), ...);
  (CoreHigh(x.c, x.d, x.a, x.b, x.ahead, k + 32), ...);
  (CoreHigh(x.d, x.a, x.b, x.c, x.ahead, k + 34), ...);

  (BackwardMix(x.a, x.b, x.c, x.d), ...);
  (BackwardMix(x.b, x.c, x.d, x.a), ...);
  ((x.c -= x.b), ...); (BackwardMix(x.c, x.d, x.a, x.b), ...);
  ((x.d -= x.a), ...); (BackwardMix(x.d, x.a, x.b, x.c), ...);
  (BackwardMix(x.a, x.b, x.c, x.d), ...);
  (BackwardMix(x.b, x.c, x.d, x.a), ...);
  ((x.c -= x.b), ...); (BackwardMix(x.c, x.d, x.a, x.b), ...);
  ((x.d -= x.a), ...); (BackwardMix(x.d, x.a, x.b, x.c), ...);

  ((x.a -= k[36], x.b -= k[37], x.c -= k[38], x.d -= k[39]), ...);
}

template <class... W>
[[gnu::always_inline]] inline void Decrypt(const std::uint32_t* k, W&... x) {
  ((x.a += k[36], x.b += k[37], x.c += k[38], x.d += k[39]), ...);

  (UndoBackwardMix(x.d, x.a, x.b, x.c), ...); ((x.d += x.a), ...);
  (UndoBackwardMix(x.c, x.d, x.a, x.b), ...); ((x.c += x.b), ...);
  (UndoBackwardMix(x.b, x.c, x.d, x.a), ...);
  (UndoBackwardMix(x.a, x.b, x.c, x.d), ...);
  (UndoBackwardMix(x.d, x.a, x.b, x.c), ...); ((x.d += x.a), ...);
  (UndoBackwardMix(x.c, x.d, x.a, x.b), ...); ((x.c += x.b), ...);
  (UndoBackwardMix(x.b, x.c, x.d, x.a), ...);
  (UndoBackwardMix(x.a, x.b, x.c, x.d), ...);

  (UndoCoreHigh(x.d, x.a, x.b, x.c, k + 34), ...);
  (UndoCoreHigh(x.c, x.d, x.a, x.b, k + 32), ...);
  (UndoCoreHigh(x.b, x.c, x.d, x.a, k + 30), ...);
  (UndoCoreHigh(x.a, x.b, x.c, x.d, k + 28), ...);
  (UndoCoreHigh(x.d, x.a, x.b, x.c, k + 26), ...);
  (UndoCoreHigh(x.c, x.d, x.a, x.b, k + 24), ...);
  (UndoCoreHigh(x.b, x.c, x.d, x.a, k + 22), ...);
  (UndoCoreHigh(x.a, x.b, x.c, x.d, k + 20), ...);
  (UndoCoreLow(x.d, x.a, x.b, x.c, k + 18), ...);
  (UndoCoreLow(x.c, x.d, x.a, x.b, k + 16), ...);
  (UndoCoreLow(x.b, x.c, x.d, x.a, k + 14), ...);
  (UndoCoreLow(x.a, x.b, x.c, x.d, k + 12), ...);
  (UndoCoreLow(x.d, x.a, x.b, x.c, k + 10), ...);
  (UndoCoreLow(x.c, x.d, x.a, x.b, k + 8), ...);
  (UndoCoreLow(x.b, x.c, x.d, x.a, k + 6), ...);
  (UndoCoreLow(x.a, x.b, x.c, x.d, k + 4), ...);

  (UndoForwardMix(x.d, x.a, x.b, x.c), ...);
  (UndoForwardMix(x.c, x.d, x.a, x.b), ...);
  ((x.b -= x.c), ...); (UndoForwardMix(x.b, x.c, x.d, x.a), ...);
  ((x.a -= x.d), ...); (UndoForwardMix(x.a, x.b, x.c, x.d), ...);
  (UndoForwardMix(x.d, x.a, x.b, x.c), ...);
  (UndoForwardMix(x.c, x.d, x.a, x.b), ...);
  ((x.b -= x.c), ...); (UndoForwardMix(x.b, x.c, x.d, x.a), ...);
  ((x.a -= x.d), ...); (UndoForwardMix(x.a, x.b, x.c, x.d), ...);

  ((x.a -= k[0], x.b -= k[1], x.c -= k[2], x.d -= k[3]), ...);
}

}  // namespace

// ---- key schedule -------------------------------------------------------------

std::uint32_t MarsMultiplierMask(std::uint32_t w) {
  // Bit s of starts(x) is set when bits s to s+9 of x are all set. The zeros
  // shifted in from the top keep runs inside the word for w and for ~w alike.
  auto starts = [](std::uint32_t x) {
    x &= x >> 1;  // two in a row
    x &= x >> 2;  // four
    x &= x >> 4;  // eight
    return x & (x >> 2);  // ten
  };
  std::uint32_t m = starts(w) | starts(~w);
  m |= m << 1;
  m |= m << 2;
  m |= m << 4;
  m |= m << 2;  // every bit of each run of ten or more
  // Drop the ends of each run: a bit stays when both neighbours equal it, the
  // neighbour below bit 0 and above bit 31 both counting as 0.
  m &= ~(w ^ (w << 1)) & ~(w ^ (w >> 1));
  return m & ~std::uint32_t(3);
}

void MarsExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits,
                   std::uint32_t (&expanded)[40]) {
  // Only whole words of key take part; with none the schedule has nothing to cycle through.
  const std::size_t n = sizeInBits / 8 / 4;
  if (n == 0 || n > kMaxKeyWords) throw CipherError(kInvalidKeySize);

  std::uint32_t k[kMaxKeyWords];
  for (std::size_t i = 0; i < n; ++i) k[i] = LoadLE32(key + 4 * i);

  // t[-7..-1] are the first seven S-box words, t[0..39] the words to stir.
  std::uint32_t work[47];
  std::uint32_t* t = work + 7;
  std::memcpy(work, kMarsSBox, 7 * sizeof(std::uint32_t));
  for (std::size_t i = 0, j = 0; i < 39; ++i, j = (j + 1 == n ? 0 : j + 1))
    t[i] = Rol32(t[int(i) - 7] ^ t[int(i) - 2], 3) ^ k[j] ^ std::uint32_t(i);
  t[39] = std::uint32_t(n);

  for (int pass = 0; pass < 7; ++pass) {
    for (int i = 1; i < 40; ++i) t[i] = Rol32(t[i] + kMarsSBox[t[i - 1] & 0x1FF], 9);
    t[0] = Rol32(t[0] + kMarsSBox[t[39] & 0x1FF], 9);
  }
  for (int i = 0; i < 40; ++i) expanded[(7 * i) % 40] = t[i];

  // Multiplication keys: odd, and with long runs of equal bits broken up, so
  // that the products in the core rounds stay well mixed.
  for (int i = 5; i <= 35; i += 2) {
    const std::uint32_t w = expanded[i] | 3;
    const std::uint32_t p = Rol32(kFixPatterns[expanded[i] & 3], expanded[i + 3] & 31);
    expanded[i] = w ^ (p & MarsMultiplierMask(w));
  }

  SecureFill(k, 0);
  SecureFill(work, 0);
}

// ---- Mars --------------------------------------------------------------------

void Mars::ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) {
  MarsExpandKey(key, sizeInBits, ExpandedKey.Get());
}

void Mars::EncipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  Words x = Load(in);
  Encrypt(ExpandedKey.Get(), x);
  Store(out, x);
}

void Mars::DecipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  Words x = Load(in);
  Decrypt(ExpandedKey.Get(), x);
  Store(out, x);
}

// Two blocks per pass: one block's rounds are one long dependency chain.
void Mars::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= 2; blocks -= 2, in += 32, out += 32) {
    Words x = Load(in), y = Load(in + 16);
    Encrypt(ExpandedKey.Get(), x, y);
    Store(out, x);
    Store(out + 16, y);
  }
  if (blocks) EncipherBlock(in, out);
}

void Mars::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= 2; blocks -= 2, in += 32, out += 32) {
    Words x = Load(in), y = Load(in + 16);
    Decrypt(ExpandedKey.Get(), x, y);
    Store(out, x);
    Store(out + 16, y);
  }
  if (blocks) DecipherBlock(in, out);
}

bool Mars::RunSelfCheck() {
  struct Vector {
    std::uint32_t keyBits;
    std::uint8_t key[32], plain[16], cipher[16];
  };
  static constexpr Vector kVectors[] = {
      {128,
       {0x32, 0x51, 0xB3, 0xDE, 0xDE, 0x96, 0xC2, 0x83, 0x6B, 0x9E, 0x06, 0x39, 0x38, 0x24, 0x4C, 0x99},
       {0x32, 0x51, 0xB3, 0xDE, 0xDE, 0x96, 0xC2, 0x83, 0x6B, 0x9E, 0x06, 0x39, 0x38, 0x24, 0x4C, 0x99},
       {0xF9, 0x45, 0x12, 0xA9, 0xB4, 0x2D, 0x03, 0x4E, 0xC4, 0x79, 0x22, 0x04, 0xD7, 0x08, 0xA6, 0x9B}},
      {192,
       {0x79, 0x17, 0x39, 0xA5, 0x8B, 0x04, 0x58, 0x1A, 0x93, 0xA9, 0x53, 0xA8,
        0x2C, 0x10, 0x41, 0x1D, 0xD1, 0x58, 0x86, 0x08, 0x38, 0x87, 0x4D, 0x95},
       {0x67, 0x61, 0xC4, 0x2D, 0x3E, 0x61, 0x42, 0xD2, 0xA8, 0x4F, 0xBF, 0xAD, 0xB3, 0x83, 0x15, 0x8F},
       {0xCB, 0x34, 0x03, 0x26, 0x45, 0x7F, 0x58, 0x6D, 0x54, 0xBD, 0xD2, 0xE0, 0x57, 0x1C, 0x19, 0xBD}},
      {256,
       {0xFB, 0xA1, 0x67, 0x98, 0x3E, 0x7A, 0xEF, 0x22, 0x31, 0x7C, 0xE2, 0x8C, 0x02, 0xAA, 0xE1, 0xA3,
        0xE8, 0xE5, 0xCC, 0x3C, 0xED, 0xBE, 0xA8, 0x2A, 0x99, 0xDB, 0xC3, 0x9A, 0xD6, 0x5E, 0x72, 0x27},
       {0x13, 0x44, 0xAB, 0xA4, 0xD3, 0xC4, 0x47, 0x08, 0xA8, 0xA7, 0x21, 0x16, 0xD4, 0xF4, 0x93, 0x84},
       {0xDD, 0xAC, 0xA1, 0x67, 0xE3, 0x63, 0x31, 0xBE, 0x2C, 0x1C, 0x9F, 0x5F, 0xE3, 0x8F, 0xA4, 0xB8}},
  };
  Mars cipher;
  bool ok = true;
  for (const auto& v : kVectors) ok &= cipher.PassesKnownAnswer(v.key, v.keyBits, v.plain, v.cipher);
  return ok;
}

}  // namespace quillock
