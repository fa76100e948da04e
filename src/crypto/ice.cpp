#include "crypto/ice.h"

#include <bit>
#include <cstring>
#include <mutex>

#include "internal/byteorder.h"
#include "crypto/errors.h"
#include "base/secure_wipe.h"

namespace quillock {
namespace {

// The published construction constants. Row r of S-box i is reduced modulo
// kModulus[i][r] after its column is XORed with kXorConstant[i][r].
constexpr int kModulus[4][4] = {
    {333, 313, 505, 369},
    {379, 375, 319, 391},
    {361, 445, 451, 397},
    {397, 425, 395, 505},
};

constexpr int kXorConstant[4][4] = {
    {0x83, 0x85, 0x9B, 0xCD},
    {0xCC, 0xA7, 0xAD, 0x41},
    {0x4B, 0x2E, 0xD4, 0x33},
    {0xEA, 0xCB, 0x2E, 0x04},
};

// Where each bit of the combined S-box outputs ends up.
constexpr std::uint32_t kPermutation[32] = {
    0x00000001, 0x00000080, 0x00000400, 0x00002000, 0x00080000, 0x00200000, 0x01000000, 0x40000000,
    0x00000008, 0x00000020, 0x00000100, 0x00004000, 0x00010000, 0x00800000, 0x04000000, 0x20000000,
    0x00000004, 0x00000010, 0x00000200, 0x00008000, 0x00020000, 0x00400000, 0x08000000, 0x10000000,
    0x00000002, 0x00000040, 0x00000800, 0x00001000, 0x00040000, 0x00100000, 0x02000000, 0x80000000,
};

// Subkey build order of the two halves of the level-1 schedule.
constexpr int kFirstRotation[8] = {0, 1, 2, 3, 2, 1, 3, 0};
constexpr int kSecondRotation[8] = {1, 3, 2, 0, 3, 1, 0, 2};

// Computed rather than stored: 16 KiB from a few dozen constants.
std::uint32_t gSBoxes[4][1024];
std::once_flag gSBoxesReady;

// Shift-and-add multiplication in GF(2^8), reducing by m whenever the value
// reaches 256.
int GfMultiply(int a, int b, int m) {
  int result = 0;
  while (b) {
    if (b & 1) result ^= a;
    a <<= 1;
    b >>= 1;
    if (a >= 256) a ^= m;
  }
  return result;
}

// x to the 7th power modulo m; zero stays zero.
int GfPower7(int x, int m) {
  if (x == 0) return 0;
  int x2 = GfMultiply(x, x, m);
  int x4 = GfMultiply(x2, x2, m);
  int x6 = GfMultiply(x2, x4, m);
  return GfMultiply(x, x6, m);
}

std::uint32_t Permute(std::uint32_t x) {
  std::uint32_t result = 0;
  for (int k = 0; x; ++k, x >>= 1)
    if (x & 1) result |= kPermutation[k];
  return result;
}

void BuildSBoxes() {
  for (int i = 0; i < 4; ++i) {
    for (int x = 0; x < 1024; ++x) {
      const int column = (x >> 1) & 0xFF;
      const int row = (x & 1) | ((x & 0x200) >> 8);
      const std::uint32_t v = std::uint32_t(GfPower7(column ^ kXorConstant[i][row], kModulus[i][row]));
      gSBoxes[i][x] = Permute(v << (24 - 8 * i));
    }
  }
}

}  // namespace

const std::uint32_t (&IceSBoxes())[4][1024] {
  std::call_once(gSBoxesReady, BuildSBoxes);
  return gSBoxes;
}

IceBase::IceBase() { IceSBoxes(); }

void IceBase::SplitSubkeys() {
  for (int i = 0; i < RoundCount; ++i) {
    const std::uint32_t* v = KeySchedule[i].val;
    roundKeys_[i] = {v[2] >> 10, v[2] & 0x3FF, v[0] >> 10, v[0] & 0x3FF, v[1] >> 10, v[1] & 0x3FF};
  }
}

void IceBase::BuildSubkeys(std::uint16_t kb[4], int first, const int rotation[8]) {
  for (int i = 0; i < 8; ++i) {
    Subkey& subkey = KeySchedule[first + i];
    subkey.val[0] = subkey.val[1] = subkey.val[2] = 0;
    for (int j = 0; j < 15; ++j) {
      std::uint32_t& target = subkey.val[j % 3];
      for (int k = 0; k < 4; ++k) {
        std::uint16_t& word = kb[(rotation[i] + k) & 3];
        const unsigned bit = word & 1u;
        target = (target << 1) | bit;
        word = std::uint16_t((word >> 1) | ((bit ^ 1u) << 15));
      }
    }
  }
}

// The round function. The published form expands the 32-bit input p to two
// 20-bit halves tl and tr (tl's upper ten bits are p's bits 24..31, 0, 1 and
// its lower ten bits 16..25; tr's are bits 8..17 and 0..9), swaps the bits
// the salt selects, XORs in val0 and val1 and looks up the four 10-bit pieces. Here each piece is formed straight from a shifted copy of p
// with the subkey split into 10-bit pieces, which keeps the path to the
// lookups short. The S-box outputs occupy disjoint bits, so OR combines them.
inline std::uint32_t IceBase::F(std::uint32_t p, const RoundKey& k) {
  const std::uint32_t a = std::rotl(p, 8);  // tl, upper piece (bits 24..31, 0, 1)
  const std::uint32_t b = p >> 8;           // tr, upper piece
  const std::uint32_t c = p >> 16;          // tl, lower piece
  const std::uint32_t swapHigh = (a ^ b) & k.saltHigh;
  const std::uint32_t swapLow = (c ^ p) & k.saltLow;
  const std::uint32_t i0 = ((a & 0x3FF) ^ k.key0High) ^ swapHigh;
  const std::uint32_t i1 = ((c & 0x3FF) ^ k.key0Low) ^ swapLow;
  const std::uint32_t i2 = ((b & 0x3FF) ^ k.key1High) ^ swapHigh;
  const std::uint32_t i3 = ((p & 0x3FF) ^ k.key1Low) ^ swapLow;
  return (gSBoxes[0][i0] | gSBoxes[1][i1]) | (gSBoxes[2][i2] | gSBoxes[3][i3]);
}

// N independent blocks, round by round, so that the lookups of one block
// overlap the dependent chain of another. The halves are exchanged on output.
template <std::size_t N>
inline void IceBase::EncipherRun(const std::uint8_t* in, std::uint8_t* out) const {
  std::uint32_t l[N], r[N];
  for (std::size_t b = 0; b < N; ++b) {
    l[b] = LoadBE32(in + 8 * b);
    r[b] = LoadBE32(in + 8 * b + 4);
  }
  const int rounds = RoundCount;
  for (int i = 0; i < rounds; i += 2) {
    for (std::size_t b = 0; b < N; ++b) l[b] ^= F(r[b], roundKeys_[i]);
    for (std::size_t b = 0; b < N; ++b) r[b] ^= F(l[b], roundKeys_[i + 1]);
  }
  for (std::size_t b = 0; b < N; ++b) {
    StoreBE32(out + 8 * b, r[b]);
    StoreBE32(out + 8 * b + 4, l[b]);
  }
}

template <std::size_t N>
inline void IceBase::DecipherRun(const std::uint8_t* in, std::uint8_t* out) const {
  std::uint32_t l[N], r[N];
  for (std::size_t b = 0; b < N; ++b) {
    l[b] = LoadBE32(in + 8 * b);
    r[b] = LoadBE32(in + 8 * b + 4);
  }
  for (int i = RoundCount - 1; i > 0; i -= 2) {
    for (std::size_t b = 0; b < N; ++b) l[b] ^= F(r[b], roundKeys_[i]);
    for (std::size_t b = 0; b < N; ++b) r[b] ^= F(l[b], roundKeys_[i - 1]);
  }
  for (std::size_t b = 0; b < N; ++b) {
    StoreBE32(out + 8 * b, r[b]);
    StoreBE32(out + 8 * b + 4, l[b]);
  }
}

void IceBase::EncipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  EncipherRun<1>(in, out);
}

void IceBase::DecipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  DecipherRun<1>(in, out);
}

void IceBase::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= kInterleave; blocks -= kInterleave, in += 8 * kInterleave, out += 8 * kInterleave)
    EncipherRun<kInterleave>(in, out);
  for (; blocks > 0; --blocks, in += 8, out += 8) EncipherRun<1>(in, out);
}

void IceBase::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= kInterleave; blocks -= kInterleave, in += 8 * kInterleave, out += 8 * kInterleave)
    DecipherRun<kInterleave>(in, out);
  for (; blocks > 0; --blocks, in += 8, out += 8) DecipherRun<1>(in, out);
}

void Ice::ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) {
  // A key shorter than 64 bits is padded with zero bytes at its end.
  std::uint8_t buffer[8] = {};
  std::memcpy(buffer, key, sizeInBits / 8 < 8 ? sizeInBits / 8 : 8);
  RoundCount = 16;
  std::uint16_t kb[4];
  for (int j = 0; j < 4; ++j) kb[3 - j] = LoadBE16(buffer + 2 * j);
  BuildSubkeys(kb, 0, kFirstRotation);
  BuildSubkeys(kb, 8, kSecondRotation);
  SplitSubkeys();
  SecureFill(buffer, 0);
  SecureFill(kb, 0);
}

bool Ice::RunSelfCheck() {
  static constexpr std::uint8_t kKey[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67};
  static constexpr std::uint8_t kPlain[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  static constexpr std::uint8_t kCipher[8] = {0x7D, 0x6E, 0xF1, 0xEF, 0x30, 0xD4, 0x7A, 0x96};
  Ice cipher;
  return cipher.PassesKnownAnswer(kKey, 64, kPlain, kCipher);
}

}  // namespace quillock
