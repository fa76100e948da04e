#include "crypto/blowfish.h"

#include <algorithm>
#include <cstring>

#include "internal/blowfish_tables.h"
#include "internal/byte_index.h"
#include "internal/byteorder.h"
#include "internal/cpu_features.h"
#include "base/secure_wipe.h"

namespace quillock {

BlowfishEngine Blowfish::FastestEngine() {
  return ProcessorFeatures().bmi1 ? BlowfishEngine::Bmi1 : BlowfishEngine::Portable;
}

Blowfish::Blowfish(BlowfishEngine engine) : engine_(std::min(engine, FastestEngine())) {}

// One dependent lookup after another makes the round's latency the speed of
// CBC encryption, so each index takes a single instruction where it can.
template <bool ExtractByte2>
[[gnu::always_inline]] inline std::uint32_t Blowfish::F(std::uint32_t x) const {
  const std::size_t b = ExtractByte2 ? Byte2Extract(x) : Byte2(x);
  return ((SBoxes[0][Byte3(x)] + SBoxes[1][b]) ^ SBoxes[2][Byte1(x)]) + SBoxes[3][Byte0(x)];
}

// Sixteen rounds written out: two rounds per line, the halves trading roles
// instead of being exchanged. The subkey is combined with the half before
// F's result arrives, which keeps it off the chain from round to round.
template <bool X>
[[gnu::always_inline]] inline void Blowfish::Encrypt(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left, r = right;
  const std::uint32_t* p = PArray.Get();
  l ^= p[0];
  r = (r ^ p[1]) ^ F<X>(l);   l = (l ^ p[2]) ^ F<X>(r);
  r = (r ^ p[3]) ^ F<X>(l);   l = (l ^ p[4]) ^ F<X>(r);
  r = (r ^ p[5]) ^ F<X>(l);   l = (l ^ p[6]) ^ F<X>(r);
  r = (r ^ p[7]) ^ F<X>(l);   l = (l ^ p[8]) ^ F<X>(r);
  r = (r ^ p[9]) ^ F<X>(l);   l = (l ^ p[10]) ^ F<X>(r);
  r = (r ^ p[11]) ^ F<X>(l);  l = (l ^ p[12]) ^ F<X>(r);
  r = (r ^ p[13]) ^ F<X>(l);  l = (l ^ p[14]) ^ F<X>(r);
  r = (r ^ p[15]) ^ F<X>(l);  l = (l ^ p[16]) ^ F<X>(r);
  r ^= p[17];
  left = r;
  right = l;
}

[[gnu::always_inline]] inline void Blowfish::Decrypt(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left, r = right;
  const std::uint32_t* p = PArray.Get();
  l ^= p[17];
  r = (r ^ p[16]) ^ F(l);  l = (l ^ p[15]) ^ F(r);
  r = (r ^ p[14]) ^ F(l);  l = (l ^ p[13]) ^ F(r);
  r = (r ^ p[12]) ^ F(l);  l = (l ^ p[11]) ^ F(r);
  r = (r ^ p[10]) ^ F(l);  l = (l ^ p[9]) ^ F(r);
  r = (r ^ p[8]) ^ F(l);   l = (l ^ p[7]) ^ F(r);
  r = (r ^ p[6]) ^ F(l);   l = (l ^ p[5]) ^ F(r);
  r = (r ^ p[4]) ^ F(l);   l = (l ^ p[3]) ^ F(r);
  r = (r ^ p[2]) ^ F(l);   l = (l ^ p[1]) ^ F(r);
  r ^= p[0];
  left = r;
  right = l;
}

// Four blocks side by side: their table lookups are independent, so the
// processor overlaps them instead of waiting out each load in turn.
[[gnu::always_inline]] inline void Blowfish::DecryptFour(const std::uint8_t* in, std::uint32_t (&l)[4],
                                   std::uint32_t (&r)[4]) const {
  const std::uint32_t* p = PArray.Get();
  for (int k = 0; k < 4; ++k) {
    l[k] = LoadBE32(in + 8 * k) ^ p[17];
    r[k] = LoadBE32(in + 8 * k + 4);
  }
  for (int round = 16; round > 0; round -= 2) {
    for (int k = 0; k < 4; ++k) r[k] = (r[k] ^ p[round]) ^ F(l[k]);
    for (int k = 0; k < 4; ++k) l[k] = (l[k] ^ p[round - 1]) ^ F(r[k]);
  }
  for (int k = 0; k < 4; ++k) r[k] ^= p[0];
}

void Blowfish::EncipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  std::uint32_t l = LoadBE32(in), r = LoadBE32(in + 4);
  Encrypt(l, r);
  StoreBE32(out, l);
  StoreBE32(out + 4, r);
}

void Blowfish::DecipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  std::uint32_t l = LoadBE32(in), r = LoadBE32(in + 4);
  Decrypt(l, r);
  StoreBE32(out, l);
  StoreBE32(out + 4, r);
}

// Two blocks per pass, so the table lookups of one hide the latency of the other.
void Blowfish::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= 2; blocks -= 2, in += 16, out += 16) {
    std::uint32_t l0 = LoadBE32(in), r0 = LoadBE32(in + 4);
    std::uint32_t l1 = LoadBE32(in + 8), r1 = LoadBE32(in + 12);
    Encrypt(l0, r0);
    Encrypt(l1, r1);
    StoreBE32(out, l0);
    StoreBE32(out + 4, r0);
    StoreBE32(out + 8, l1);
    StoreBE32(out + 12, r1);
  }
  if (blocks) EncipherBlock(in, out);
}

void Blowfish::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= 4; blocks -= 4, in += 32, out += 32) {
    std::uint32_t l[4], r[4];
    DecryptFour(in, l, r);
    for (int k = 0; k < 4; ++k) {
      StoreBE32(out + 8 * k, r[k]);
      StoreBE32(out + 8 * k + 4, l[k]);
    }
  }
  for (; blocks > 0; --blocks, in += 8, out += 8) DecipherBlock(in, out);
}

template <bool X>
void Blowfish::EncryptChain(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                             std::uint32_t& l, std::uint32_t& r) const {
  for (; blocks > 0; --blocks, in += 8, out += 8) {
    l ^= LoadBE32(in);
    r ^= LoadBE32(in + 4);
    Encrypt<X>(l, r);
    StoreBE32(out, l);
    StoreBE32(out + 4, r);
  }
}

// CBC encryption is one chain from block to block; keeping the chaining
// value in two registers spares each block a trip through memory.
bool Blowfish::EncipherCbcRun(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t blocks) {
  std::uint32_t l = LoadBE32(chain), r = LoadBE32(chain + 4);
  if (engine_ == BlowfishEngine::Bmi1) EncryptChain<true>(in, out, blocks, l, r);
  else EncryptChain<false>(in, out, blocks, l, r);
  StoreBE32(chain, l);
  StoreBE32(chain + 4, r);
  return true;
}

// CBC decryption: four blocks at a time, each combined with the ciphertext
// before it as it leaves the rounds; in-place output is safe because a
// group's ciphertext is read before its plaintext is stored.
bool Blowfish::DecipherCbcRun(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                               std::size_t n) {
  std::uint32_t cl = LoadBE32(chain), cr = LoadBE32(chain + 4);
  for (; n >= 4; n -= 4, in += 32, out += 32) {
    std::uint32_t c[8];
    for (int k = 0; k < 8; ++k) c[k] = LoadBE32(in + 4 * k);
    std::uint32_t l[4], r[4];
    DecryptFour(in, l, r);
    StoreBE32(out, r[0] ^ cl);
    StoreBE32(out + 4, l[0] ^ cr);
    for (int k = 1; k < 4; ++k) {
      StoreBE32(out + 8 * k, r[k] ^ c[2 * k - 2]);
      StoreBE32(out + 8 * k + 4, l[k] ^ c[2 * k - 1]);
    }
    cl = c[6];
    cr = c[7];
  }
  for (; n > 0; --n, in += 8, out += 8) {
    const std::uint32_t nl = LoadBE32(in), nr = LoadBE32(in + 4);
    std::uint32_t l = nl, r = nr;
    Decrypt(l, r);
    StoreBE32(out, l ^ cl);
    StoreBE32(out + 4, r ^ cr);
    cl = nl;
    cr = nr;
  }
  StoreBE32(chain, cl);
  StoreBE32(chain + 4, cr);
  return true;
}

void Blowfish::ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) {
  std::memcpy(PArray.data(), kBlowfishInitialP, PArray.kBytes);
  std::memcpy(SBoxes.data(), kBlowfishInitialS, SBoxes.kBytes);
  const std::size_t n = sizeInBits / 8;
  // The schedule cycles through whole key bytes; a 4-bit key holds none.
  if (n > 0) {
    std::size_t j = 0;
    for (std::uint32_t& p : PArray) {
      std::uint32_t word = 0;
      for (int b = 0; b < 4; ++b) word = (word << 8) | key[(j + b) % n];
      p ^= word;
      j = (j + 4) % n;
    }
  }
  std::uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    Encrypt(l, r);
    PArray[i] = l;
    PArray[i + 1] = r;
  }
  for (auto& box : SBoxes) {
    for (int i = 0; i < 256; i += 2) {
      Encrypt(l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

bool Blowfish::RunSelfCheck() {
  struct Vector { std::uint8_t key[8], plain[8], cipher[8]; };
  static constexpr Vector kVectors[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
       {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78}},
      {{0x7C, 0xA1, 0x10, 0x45, 0x4A, 0x1A, 0x6E, 0x57}, {0x01, 0xA1, 0xD6, 0xD0, 0x39, 0x77, 0x67, 0x42},
       {0x59, 0xC6, 0x82, 0x45, 0xEB, 0x05, 0x28, 0x2B}},
  };
  Blowfish cipher;
  bool ok = true;
  for (const auto& v : kVectors) ok &= cipher.PassesKnownAnswer(v.key, 64, v.plain, v.cipher);
  return ok;
}

}  // namespace quillock
