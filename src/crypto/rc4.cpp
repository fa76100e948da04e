#include "crypto/rc4.h"

#include <bit>
#include <cstring>

#include "crypto/errors.h"
#include "crypto/secure_wipe.h"

namespace quillock {

TRC4::TRC4() {
  state_.fill(0xFF);
  saved_.fill(0xFF);
}

TRC4::~TRC4() { Wipe(); }

void TRC4::SetupKey(const void* key, std::uint32_t sizeInBits, const void* initialVector) {
  TCipher::SetupKey(key, sizeInBits, initialVector);
  const std::size_t n = sizeInBits / 8;
  // A 4-bit key passes the size check but holds no whole byte to cycle through.
  if (n == 0) {
    Wipe();
    throw ECipherError(kInvalidKeySize);
  }
  const auto* k = static_cast<const std::uint8_t*>(key);
  for (int i = 0; i < 256; ++i) state_[i] = std::uint8_t(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    j = std::uint8_t(j + state_[i] + k[i % n]);
    std::swap(state_[i], state_[j]);
  }
  saved_ = state_;
}

void TRC4::Wipe() {
  SecureFill(state_, 0xFF);
  SecureFill(saved_, 0xFF);
  TCipher::Wipe();
}

void TRC4::RestartChain() { state_ = saved_; }

namespace {

// One step of the generator over a word-sized copy of the permutation: word
// entries avoid the partial-register merges that byte entries cost.
inline std::uint32_t NextByte(std::uint32_t* s, std::uint32_t& i, std::uint32_t& j) {
  i = (i + 1) & 0xFF;
  const std::uint32_t t = s[i];
  j = (j + t) & 0xFF;
  const std::uint32_t u = s[j];
  s[i] = u;
  s[j] = t;
  return s[(t + u) & 0xFF];
}

}  // namespace

void TRC4::EncipherBuffer(const void* inp, void* outp, std::size_t count) {
  if (!initialized_) throw ECipherError(kCipherNotInitialized);
  const auto* in = static_cast<const std::uint8_t*>(inp);
  auto* out = static_cast<std::uint8_t*>(outp);
  std::uint32_t s[256];
  for (int k = 0; k < 256; ++k) s[k] = state_[k];
  std::uint32_t i = 0, j = 0;
  std::size_t k = 0;
  // Eight key-stream bytes gathered into one word and combined with the data at once.
  for (; k + 8 <= count; k += 8) {
    std::uint64_t stream = 0;
    for (int b = 0; b < 8; ++b) stream |= std::uint64_t(NextByte(s, i, j)) << (8 * b);
    if constexpr (std::endian::native == std::endian::big) stream = __builtin_bswap64(stream);
    std::uint64_t word;
    std::memcpy(&word, in + k, 8);
    word ^= stream;
    std::memcpy(out + k, &word, 8);
  }
  for (; k < count; ++k) out[k] = in[k] ^ std::uint8_t(NextByte(s, i, j));
  for (int m = 0; m < 256; ++m) state_[m] = std::uint8_t(s[m]);
  SecureFill(s, sizeof s, 0);
}

void TRC4::DecipherBuffer(const void* in, void* out, std::size_t count) {
  EncipherBuffer(in, out, count);
}

bool TRC4::RunSelfCheck() {
  static constexpr std::uint8_t kKey[5] = {0x61, 0x8A, 0x63, 0xD2, 0xFB};
  static constexpr std::uint8_t kPlain[5] = {0xDC, 0xEE, 0x4C, 0xF9, 0x2C};
  static constexpr std::uint8_t kCipher[5] = {0xF1, 0x38, 0x29, 0xC9, 0xDE};
  TRC4 rc4;
  rc4.SetupKey(kKey, 40, nullptr);
  std::uint8_t work[5];
  rc4.EncipherBuffer(kPlain, work, 5);
  const bool enciphered = std::memcmp(work, kCipher, 5) == 0;
  rc4.RestartChain();
  rc4.DecipherBuffer(work, work, 5);
  const bool deciphered = std::memcmp(work, kPlain, 5) == 0;
  rc4.Wipe();
  return enciphered && deciphered;
}

}  // namespace quillock
