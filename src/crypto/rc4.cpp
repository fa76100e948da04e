#include "crypto/rc4.h"

#include <cstring>

#include "crypto/errors.h"
#include "base/secure_wipe.h"

namespace quillock {

void Rc4::SetupKey(const void* key, std::uint32_t sizeInBits, const void* initialVector) {
  Cipher::SetupKey(key, sizeInBits, initialVector);
  const std::size_t n = sizeInBits / 8;
  // A 4-bit key passes the size check but holds no whole byte to cycle through.
  if (n == 0) {
    Wipe();
    throw CipherError(kInvalidKeySize);
  }
  const auto* k = static_cast<const std::uint8_t*>(key);
  for (int i = 0; i < 256; ++i) state_[i] = std::uint8_t(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    j = std::uint8_t(j + state_[i] + k[i % n]);
    std::swap(state_[i], state_[j]);
  }
  std::memcpy(saved_.data(), state_.data(), saved_.kBytes);
}

void Rc4::RestartChain() { std::memcpy(state_.data(), saved_.data(), state_.kBytes); }

namespace {

// The generator over the permutation in place; every call starts its two
// indices at zero, so its first step uses i = 1.
struct Generator {
  std::uint8_t* s;
  std::uint64_t i = 1;  // the index of the next step
  std::uint64_t j = 0;
  std::uint64_t t = 0;  // s[i], fetched ahead

  explicit Generator(std::uint8_t* permutation) : s(permutation), t(permutation[1]) {}

  // One key-stream byte.
  std::uint8_t Step() {
    j = (j + t) & 0xFF;
    const std::uint8_t u = s[j];
    s[j] = std::uint8_t(t);
    s[i] = u;
    const std::uint8_t out = s[(t + u) & 0xFF];
    i = (i + 1) & 0xFF;
    t = s[i];
    return out;
  }
};

#if defined(__x86_64__) && defined(__GNUC__)
// Eight bytes per pass, written for the processor. The byte-sized adds keep
// i, j and t + u in range without separate masking. Each step reads the next
// step's s[i + 1] after its own two stores, so the value is right even where
// the store to s[j] hits that entry (j = i + 1); the processor still issues
// the read early, betting on no overlap, and loses the bet only once in 256
// steps. That leaves a single add between one j and the next. The
// key-stream bytes gather in one register and meet the data a word at a time.
// A step: t in TB (a low byte), the next t into TN; I is this step's i and
// N = i + 1, the two registers trading roles from step to step.
#define QUILLOCK_RC4_STEP(TB, TN, I, N)      \
  "addb %%" TB ", %%cl\n\t"               \
  "movzbl (%[s],%%rcx), %%edx\n\t"        \
  "movb %%" TB ", (%[s],%%rcx)\n\t"       \
  "movb %%dl, (%[s],%[" I "])\n\t"        \
  "movzbl (%[s],%[" N "]), %%" TN "\n\t"  \
  "addb %%" TB ", %%dl\n\t"               \
  "rorq $8, %%r8\n\t"                     \
  "movb (%[s],%%rdx), %%r8b\n\t"          \
  "addb $2, %b[" I "]\n\t"

// Enciphers whole groups of eight bytes; returns the bytes done.
std::size_t EncipherGroups(Generator& g, const std::uint8_t* in, std::uint8_t* out,
                           std::size_t count) {
  std::size_t groups = count / 8;
  if (groups == 0) return 0;
  std::uint64_t i = g.i, n = (g.i + 1) & 0xFF, j = g.j, t = g.t, next = 0;
  asm volatile(
      "1:\n\t"
      QUILLOCK_RC4_STEP("al", "ebx", "i", "n")
      QUILLOCK_RC4_STEP("bl", "eax", "n", "i")
      QUILLOCK_RC4_STEP("al", "ebx", "i", "n")
      QUILLOCK_RC4_STEP("bl", "eax", "n", "i")
      QUILLOCK_RC4_STEP("al", "ebx", "i", "n")
      QUILLOCK_RC4_STEP("bl", "eax", "n", "i")
      QUILLOCK_RC4_STEP("al", "ebx", "i", "n")
      QUILLOCK_RC4_STEP("bl", "eax", "n", "i")
      "rorq $8, %%r8\n\t"
      "xorq (%[in]), %%r8\n\t"
      "movq %%r8, (%[out])\n\t"
      "addq $8, %[in]\n\t"
      "addq $8, %[out]\n\t"
      "decq %[groups]\n\t"
      "jnz 1b\n\t"
      : [in] "+r"(in), [out] "+r"(out), [groups] "+r"(groups), "+c"(j), [i] "+r"(i),
        [n] "+r"(n), "+a"(t), "+b"(next)
      : [s] "r"(g.s)
      : "rdx", "r8", "memory", "cc");
  g.i = i;
  g.j = j;
  g.t = t;
  return count / 8 * 8;
}
#undef QUILLOCK_RC4_STEP
#else
std::size_t EncipherGroups(Generator&, const std::uint8_t*, std::uint8_t*, std::size_t) { return 0; }
#endif

}  // namespace

void Rc4::EncipherBuffer(const void* inp, void* outp, std::size_t count) {
  if (!initialized_) throw CipherError(kCipherNotInitialized);
  const auto* in = static_cast<const std::uint8_t*>(inp);
  auto* out = static_cast<std::uint8_t*>(outp);
  Generator g(state_.data());
  std::size_t k = EncipherGroups(g, in, out, count);
  for (; k < count; ++k) out[k] = in[k] ^ g.Step();
}

void Rc4::DecipherBuffer(const void* in, void* out, std::size_t count) {
  EncipherBuffer(in, out, count);
}

bool Rc4::RunSelfCheck() {
  static constexpr std::uint8_t kKey[5] = {0x61, 0x8A, 0x63, 0xD2, 0xFB};
  static constexpr std::uint8_t kPlain[5] = {0xDC, 0xEE, 0x4C, 0xF9, 0x2C};
  static constexpr std::uint8_t kCipher[5] = {0xF1, 0x38, 0x29, 0xC9, 0xDE};
  Rc4 rc4;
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
