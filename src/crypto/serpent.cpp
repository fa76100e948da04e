#include "crypto/serpent.h"

#include <algorithm>
#include <cstring>

#include "internal/byteorder.h"
#include "internal/cpu_features.h"
#include "base/secure_wipe.h"
#include "internal/serpent_sboxes.h"
#include "internal/serpent_simd.h"

namespace quillock {

namespace {

constexpr std::uint32_t kPhi = 0x9E3779B9;

}  // namespace

SerpentEngine Serpent::FastestEngine() {
  const CpuFeatures& cpu = ProcessorFeatures();
  if (cpu.avx2 && cpu.bmi1 && cpu.bmi2) return SerpentEngine::Avx2;
  if (cpu.sse2) return SerpentEngine::Sse2;
  return SerpentEngine::Scalar;
}

Serpent::Serpent(SerpentEngine engine) : engine_(std::min(engine, FastestEngine())) {}

void Serpent::ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) {
  // w[0..7] hold the key, w[8..139] the prekeys.
  std::uint32_t w[140];
  std::uint8_t keyBytes[32] = {};
  std::memcpy(keyBytes, key, sizeInBits / 8);
  for (int i = 0; i < 8; ++i) w[i] = LoadLE32(keyBytes + 4 * i);

  // A short key is extended by a single 1 bit and zeros up to 256 bits. Only
  // whole key bytes are read, so the bits of a trailing half byte stay zero.
  if (sizeInBits < 256) {
    const std::uint32_t bit = sizeInBits % 32;
    std::uint32_t& word = w[sizeInBits / 32];
    word |= std::uint32_t(1) << bit;
    word &= (std::uint32_t(2) << bit) - 1;
  }

  for (std::uint32_t i = 0; i < 132; ++i)
    w[i + 8] = Rol32(w[i] ^ w[i + 3] ^ w[i + 5] ^ w[i + 7] ^ kPhi ^ i, 11);

  // K0 takes S3, K1 S2, and so on downwards.
  for (int j = 0; j < 33; ++j) {
    std::uint32_t* p = w + 8 + 4 * j;
    serpent::SBox(3 - j, p[0], p[1], p[2], p[3]);
    std::memcpy(RoundKeys[j], p, sizeof RoundKeys[j]);
  }
  SecureFill(w, 0);
  SecureFill(keyBytes, 0);
}

// Chained modes encipher one block after another, so this single-block path
// sets the speed of CBC encryption.
void Serpent::EncipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  if (engine_ == SerpentEngine::Avx2) {
    serpent::EncryptBlockBmi(RoundKeys.Get(), in, out);
  } else {
    serpent::EncryptBlock(RoundKeys.Get(), in, out);
  }
}

void Serpent::DecipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  if (engine_ == SerpentEngine::Avx2) {
    serpent::DecryptBlockBmi(RoundKeys.Get(), in, out);
  } else {
    serpent::DecryptBlock(RoundKeys.Get(), in, out);
  }
}

// The vector engines take whole groups; the blocks left over go one by one.
void Serpent::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  const std::size_t done = serpent::EncryptWide(engine_, RoundKeys.Get(), in, out, blocks);
  for (std::size_t i = done; i < blocks; ++i) EncipherBlock(in + 16 * i, out + 16 * i);
}

void Serpent::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  const std::size_t done = serpent::DecryptWide(engine_, RoundKeys.Get(), in, out, blocks);
  for (std::size_t i = done; i < blocks; ++i) DecipherBlock(in + 16 * i, out + 16 * i);
}

bool Serpent::RunSelfCheck() {
  static constexpr std::uint8_t kKey[32] = {
      0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF,
      0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
  static constexpr std::uint8_t kPlain[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                              0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
  // The keys are the tails of kKey: 128 bits from byte 16, 192 from byte 8, 256 from byte 0.
  struct Case { std::uint32_t bits; std::uint8_t cipher[16]; };
  static constexpr Case kCases[] = {
      {128, {0xD5, 0xBA, 0xA0, 0x0A, 0x4B, 0xB9, 0xD8, 0xA7,
             0xC9, 0x81, 0xC8, 0xDC, 0x90, 0xD8, 0x9D, 0x92}},
      {192, {0xDA, 0x86, 0x08, 0x42, 0xB7, 0x20, 0x80, 0x2B,
             0xF4, 0x04, 0xA4, 0xC7, 0x10, 0x34, 0x87, 0x9A}},
      {256, {0x93, 0xDF, 0x9A, 0x3C, 0xAF, 0xE3, 0x87, 0xBD,
             0x99, 0x9E, 0xEB, 0xE3, 0x93, 0xA1, 0x7F, 0xCA}},
  };
  Serpent cipher;
  bool ok = true;
  for (const auto& v : kCases) ok &= cipher.PassesKnownAnswer(kKey + 32 - v.bits / 8, v.bits, kPlain, v.cipher);
  return ok;
}

}  // namespace quillock
