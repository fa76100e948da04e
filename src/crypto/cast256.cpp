#include "crypto/cast256.h"

#include <cstring>

#include "internal/byte_index.h"
#include "internal/byteorder.h"
#include "internal/cast_tables.h"
#include "base/secure_wipe.h"

namespace quillock {

namespace {

// The S-box indices of I = ROL(v, kr), most significant byte (a) first. Each
// round waits for the one before, so one round's latency sets the speed of
// CBC encryption: the upper two bytes are read from a second rotation by 16
// more bits, where a single instruction picks each out, instead of by a shift
// and a mask.
struct Indices {
  std::size_t a, b, c, d;
};

inline Indices IndicesOf(std::uint32_t v, std::uint32_t kr) {
  const std::uint32_t i = Rol32(v, kr), j = Rol32(v, kr + 16);
  return {Byte1(j), Byte0(j), Byte1(i), Byte0(i)};
}

// An empty barrier that keeps the compiler from turning a sum split in two
// halves, computed side by side, back into one serial chain.
inline std::uint32_t Opaque(std::uint32_t x) {
  asm("" : "+r"(x));
  return x;
}

// The three round functions: d the data word, km the masking key, kr the
// rotation key.
inline std::uint32_t F1(std::uint32_t d, std::uint32_t km, std::uint32_t kr) {
  const Indices x = IndicesOf(km + d, kr);
  // ((S1 ^ S2) - S3) + S4, with S4 - S3 taken alongside S1 ^ S2.
  return (kCastS1[x.a] ^ kCastS2[x.b]) + Opaque(kCastS4[x.d] - kCastS3[x.c]);
}

inline std::uint32_t F2(std::uint32_t d, std::uint32_t km, std::uint32_t kr) {
  const Indices x = IndicesOf(km ^ d, kr);
  return ((kCastS1[x.a] - kCastS2[x.b]) + kCastS3[x.c]) ^ kCastS4[x.d];
}

inline std::uint32_t F3(std::uint32_t d, std::uint32_t km, std::uint32_t kr) {
  const Indices x = IndicesOf(km - d, kr);
  return ((kCastS1[x.a] + kCastS2[x.b]) ^ kCastS3[x.c]) - kCastS4[x.d];
}

// N independent blocks go through every quad-round together, so the lookups of
// one block fill the latency of the others.
template <std::size_t N>
struct Lanes {
  std::uint32_t a[N], b[N], c[N], d[N];
};

// Forward quad-round with masking keys km and rotation keys kr.
template <std::size_t N>
inline void Q(Lanes<N>& v, const std::uint32_t* km, const std::uint32_t* kr) {
  for (std::size_t i = 0; i < N; ++i) v.c[i] ^= F1(v.d[i], km[0], kr[0]);
  for (std::size_t i = 0; i < N; ++i) v.b[i] ^= F2(v.c[i], km[1], kr[1]);
  for (std::size_t i = 0; i < N; ++i) v.a[i] ^= F3(v.b[i], km[2], kr[2]);
  for (std::size_t i = 0; i < N; ++i) v.d[i] ^= F1(v.a[i], km[3], kr[3]);
}

// Reverse quad-round: the same steps in the opposite order.
template <std::size_t N>
inline void QBar(Lanes<N>& v, const std::uint32_t* km, const std::uint32_t* kr) {
  for (std::size_t i = 0; i < N; ++i) v.d[i] ^= F1(v.a[i], km[3], kr[3]);
  for (std::size_t i = 0; i < N; ++i) v.a[i] ^= F3(v.b[i], km[2], kr[2]);
  for (std::size_t i = 0; i < N; ++i) v.b[i] ^= F2(v.c[i], km[1], kr[1]);
  for (std::size_t i = 0; i < N; ++i) v.c[i] ^= F1(v.d[i], km[0], kr[0]);
}

template <std::size_t N>
inline void Load(Lanes<N>& v, const std::uint8_t* in) {
  for (std::size_t i = 0; i < N; ++i, in += 16) {
    v.a[i] = LoadBE32(in);
    v.b[i] = LoadBE32(in + 4);
    v.c[i] = LoadBE32(in + 8);
    v.d[i] = LoadBE32(in + 12);
  }
}

template <std::size_t N>
inline void Store(const Lanes<N>& v, std::uint8_t* out) {
  for (std::size_t i = 0; i < N; ++i, out += 16) {
    StoreBE32(out, v.a[i]);
    StoreBE32(out + 4, v.b[i]);
    StoreBE32(out + 8, v.c[i]);
    StoreBE32(out + 12, v.d[i]);
  }
}

template <std::size_t N>
inline void EncryptRounds(const std::uint32_t (*km)[4], const std::uint32_t (*kr)[4], Lanes<N>& v) {
  Q(v, km[0], kr[0]);
  Q(v, km[1], kr[1]);
  Q(v, km[2], kr[2]);
  Q(v, km[3], kr[3]);
  Q(v, km[4], kr[4]);
  Q(v, km[5], kr[5]);
  QBar(v, km[6], kr[6]);
  QBar(v, km[7], kr[7]);
  QBar(v, km[8], kr[8]);
  QBar(v, km[9], kr[9]);
  QBar(v, km[10], kr[10]);
  QBar(v, km[11], kr[11]);
}

template <std::size_t N>
inline void Encrypt(const std::uint32_t (*km)[4], const std::uint32_t (*kr)[4],
                    const std::uint8_t* in, std::uint8_t* out) {
  Lanes<N> v;
  Load(v, in);
  EncryptRounds(km, kr, v);
  Store(v, out);
}

template <std::size_t N>
inline void Decrypt(const std::uint32_t (*km)[4], const std::uint32_t (*kr)[4],
                    const std::uint8_t* in, std::uint8_t* out) {
  Lanes<N> v;
  Load(v, in);
  Q(v, km[11], kr[11]);
  Q(v, km[10], kr[10]);
  Q(v, km[9], kr[9]);
  Q(v, km[8], kr[8]);
  Q(v, km[7], kr[7]);
  Q(v, km[6], kr[6]);
  QBar(v, km[5], kr[5]);
  QBar(v, km[4], kr[4]);
  QBar(v, km[3], kr[3]);
  QBar(v, km[2], kr[2]);
  QBar(v, km[1], kr[1]);
  QBar(v, km[0], kr[0]);
  Store(v, out);
}

// Blocks per pass of the multi-block operations.
constexpr std::size_t kLanes = 4;

}  // namespace

void Cast256::ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) {
  // Keys shorter than 256 bits are padded with zero bytes; every size gives
  // the full twelve quad-rounds.
  std::uint8_t padded[32] = {};
  std::memcpy(padded, key, sizeInBits / 8);
  std::uint32_t kappa[8];  // the working key words A..H
  for (int i = 0; i < 8; ++i) kappa[i] = LoadBE32(padded + 4 * i);
  std::uint32_t& A = kappa[0];
  std::uint32_t& B = kappa[1];
  std::uint32_t& C = kappa[2];
  std::uint32_t& D = kappa[3];
  std::uint32_t& E = kappa[4];
  std::uint32_t& F = kappa[5];
  std::uint32_t& G = kappa[6];
  std::uint32_t& H = kappa[7];

  // The octave's masking and rotation keys continue two arithmetic sequences
  // from one octave to the next.
  std::uint32_t cm = 0x5A827999, cr = 19;
  auto octave = [&] {
    std::uint32_t tm[8], tr[8];
    for (int j = 0; j < 8; ++j) {
      tm[j] = cm;
      cm += 0x6ED9EBA1;
      tr[j] = cr;
      cr = (cr + 17) & 31;
    }
    G ^= F1(H, tm[0], tr[0]);
    F ^= F2(G, tm[1], tr[1]);
    E ^= F3(F, tm[2], tr[2]);
    D ^= F1(E, tm[3], tr[3]);
    C ^= F2(D, tm[4], tr[4]);
    B ^= F3(C, tm[5], tr[5]);
    A ^= F1(B, tm[6], tr[6]);
    H ^= F2(A, tm[7], tr[7]);
  };

  for (int i = 0; i < 12; ++i) {
    octave();
    octave();
    Kr[i][0] = A & 31;
    Kr[i][1] = C & 31;
    Kr[i][2] = E & 31;
    Kr[i][3] = G & 31;
    Km[i][0] = H;
    Km[i][1] = F;
    Km[i][2] = D;
    Km[i][3] = B;
  }

  SecureFill(kappa, 0xFF);
  SecureFill(padded, 0xFF);
}

void Cast256::EncipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  Encrypt<1>(Km.Get(), Kr.Get(), in, out);
}

// CBC encryption is one chain from block to block; the chaining value stays
// in registers from one block to the next instead of going through memory.
bool Cast256::EncipherCbcRun(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                              std::size_t blocks) {
  Lanes<1> v;
  Load(v, chain);
  for (std::size_t n = blocks; n > 0; --n, in += 16, out += 16) {
    v.a[0] ^= LoadBE32(in);
    v.b[0] ^= LoadBE32(in + 4);
    v.c[0] ^= LoadBE32(in + 8);
    v.d[0] ^= LoadBE32(in + 12);
    EncryptRounds(Km.Get(), Kr.Get(), v);
    Store(v, out);
  }
  Store(v, chain);
  return true;
}

void Cast256::DecipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  Decrypt<1>(Km.Get(), Kr.Get(), in, out);
}

void Cast256::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes)
    Encrypt<kLanes>(Km.Get(), Kr.Get(), in, out);
  for (; blocks > 0; --blocks, in += 16, out += 16) Encrypt<1>(Km.Get(), Kr.Get(), in, out);
}

void Cast256::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes)
    Decrypt<kLanes>(Km.Get(), Kr.Get(), in, out);
  for (; blocks > 0; --blocks, in += 16, out += 16) Decrypt<1>(Km.Get(), Kr.Get(), in, out);
}

bool Cast256::RunSelfCheck() {
  struct Vector { std::uint32_t bits; std::uint8_t key[32], plain[16], cipher[16]; };
  static constexpr Vector kVectors[] = {
      {128,
       {0x23, 0x42, 0xBB, 0x9E, 0xFA, 0x38, 0x54, 0x2C, 0x0A, 0xF7, 0x56, 0x47, 0xF2, 0x9F, 0x61, 0x5D},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x9B, 0x28, 0x07},
       {0x96, 0x3A, 0x8A, 0x50, 0xCE, 0xB5, 0x4D, 0x08, 0xE0, 0xDE, 0xE0, 0xF1, 0xD0, 0x41, 0x3D, 0xCF}},
      {192,
       {0x23, 0x42, 0xBB, 0x9E, 0xFA, 0x38, 0x54, 0x2C, 0xBE, 0xD0, 0xAC, 0x83, 0x94, 0x0A, 0xC2, 0x98,
        0xBA, 0xC7, 0x7A, 0x77, 0x17, 0x94, 0x28, 0x63},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xDE, 0x25, 0x5A, 0xFF},
       {0x2B, 0xC1, 0x92, 0x9F, 0x30, 0x13, 0x47, 0xA9, 0x9D, 0x3F, 0x3E, 0x45, 0xAD, 0x34, 0x01, 0xE8}},
      {256,
       {0x23, 0x42, 0xBB, 0x9E, 0xFA, 0x38, 0x54, 0x2C, 0xBE, 0xD0, 0xAC, 0x83, 0x94, 0x0A, 0xC2, 0x98,
        0x8D, 0x7C, 0x47, 0xCE, 0x26, 0x49, 0x08, 0x46, 0x1C, 0xC1, 0xB5, 0x13, 0x7A, 0xE6, 0xB6, 0x04},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC5, 0xFC, 0xEB, 0x19},
       {0x1E, 0x2E, 0xBC, 0x6C, 0x9F, 0x2E, 0x43, 0x8E, 0x1D, 0x90, 0xD9, 0xB9, 0xC6, 0x85, 0x32, 0x86}},
  };
  Cast256 cipher;
  bool ok = true;
  for (const auto& v : kVectors) ok &= cipher.PassesKnownAnswer(v.key, v.bits, v.plain, v.cipher);
  return ok;
}

}  // namespace quillock
