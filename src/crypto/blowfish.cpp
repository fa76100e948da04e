#include "crypto/blowfish.h"

#include <cstring>

#include "crypto/blowfish_tables.h"
#include "crypto/byteorder.h"
#include "crypto/secure_wipe.h"

namespace quillock {

TBlowfish::TBlowfish() {
  SecureFill(SBoxes, 0xFF);
  SecureFill(PArray, 0xFF);
}

TBlowfish::~TBlowfish() { Wipe(); }

void TBlowfish::Wipe() {
  SecureFill(SBoxes, 0xFF);
  SecureFill(PArray, 0xFF);
  TBlockCipher64::Wipe();
}

inline std::uint32_t TBlowfish::F(std::uint32_t x) const {
  return ((SBoxes[0][x >> 24] + SBoxes[1][(x >> 16) & 0xFF]) ^ SBoxes[2][(x >> 8) & 0xFF]) +
         SBoxes[3][x & 0xFF];
}

// Sixteen rounds written out: two rounds per line, the halves trading roles
// instead of being exchanged.
inline void TBlowfish::Encrypt(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left, r = right;
  const std::uint32_t* p = PArray;
  l ^= p[0];
  r ^= F(l) ^ p[1];  l ^= F(r) ^ p[2];
  r ^= F(l) ^ p[3];  l ^= F(r) ^ p[4];
  r ^= F(l) ^ p[5];  l ^= F(r) ^ p[6];
  r ^= F(l) ^ p[7];  l ^= F(r) ^ p[8];
  r ^= F(l) ^ p[9];  l ^= F(r) ^ p[10];
  r ^= F(l) ^ p[11]; l ^= F(r) ^ p[12];
  r ^= F(l) ^ p[13]; l ^= F(r) ^ p[14];
  r ^= F(l) ^ p[15]; l ^= F(r) ^ p[16];
  r ^= p[17];
  left = r;
  right = l;
}

inline void TBlowfish::Decrypt(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left, r = right;
  const std::uint32_t* p = PArray;
  l ^= p[17];
  r ^= F(l) ^ p[16]; l ^= F(r) ^ p[15];
  r ^= F(l) ^ p[14]; l ^= F(r) ^ p[13];
  r ^= F(l) ^ p[12]; l ^= F(r) ^ p[11];
  r ^= F(l) ^ p[10]; l ^= F(r) ^ p[9];
  r ^= F(l) ^ p[8];  l ^= F(r) ^ p[7];
  r ^= F(l) ^ p[6];  l ^= F(r) ^ p[5];
  r ^= F(l) ^ p[4];  l ^= F(r) ^ p[3];
  r ^= F(l) ^ p[2];  l ^= F(r) ^ p[1];
  r ^= p[0];
  left = r;
  right = l;
}

void TBlowfish::EncipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  std::uint32_t l = LoadBE32(in), r = LoadBE32(in + 4);
  Encrypt(l, r);
  StoreBE32(out, l);
  StoreBE32(out + 4, r);
}

void TBlowfish::DecipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  std::uint32_t l = LoadBE32(in), r = LoadBE32(in + 4);
  Decrypt(l, r);
  StoreBE32(out, l);
  StoreBE32(out + 4, r);
}

// Two blocks per pass, so the table lookups of one hide the latency of the other.
void TBlowfish::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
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

void TBlowfish::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= 2; blocks -= 2, in += 16, out += 16) {
    std::uint32_t l0 = LoadBE32(in), r0 = LoadBE32(in + 4);
    std::uint32_t l1 = LoadBE32(in + 8), r1 = LoadBE32(in + 12);
    Decrypt(l0, r0);
    Decrypt(l1, r1);
    StoreBE32(out, l0);
    StoreBE32(out + 4, r0);
    StoreBE32(out + 8, l1);
    StoreBE32(out + 12, r1);
  }
  if (blocks) DecipherBlock(in, out);
}

void TBlowfish::ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) {
  std::memcpy(PArray, kBlowfishInitialP, sizeof PArray);
  std::memcpy(SBoxes, kBlowfishInitialS, sizeof SBoxes);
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

bool TBlowfish::RunSelfCheck() {
  struct Vector { std::uint8_t key[8], plain[8], cipher[8]; };
  static constexpr Vector kVectors[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
       {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78}},
      {{0x7C, 0xA1, 0x10, 0x45, 0x4A, 0x1A, 0x6E, 0x57}, {0x01, 0xA1, 0xD6, 0xD0, 0x39, 0x77, 0x67, 0x42},
       {0x59, 0xC6, 0x82, 0x45, 0xEB, 0x05, 0x28, 0x2B}},
  };
  TBlowfish cipher;
  bool ok = true;
  for (const auto& v : kVectors) {
    std::uint8_t work[8];
    cipher.SetupKey(v.key, 64, nullptr);
    cipher.EncipherBlock(v.plain, work);
    ok &= std::memcmp(work, v.cipher, 8) == 0;
    cipher.RestartChain();
    cipher.DecipherBlock(work, work);
    ok &= std::memcmp(work, v.plain, 8) == 0;
    cipher.Wipe();
  }
  return ok;
}

}  // namespace quillock
