#include "crypto/blockcipher.h"

#include <algorithm>
#include <cstring>

#include "crypto/base64.h"
#include "crypto/errors.h"
#include "base/secure_wipe.h"

namespace quillock {

// ---- TBlockCipher -----------------------------------------------------------

void TBlockCipher::CheckKeyed() const {
  if (!initialized_) throw EBlockCipherError(kCipherNotInitialized);
}

void TBlockCipher::EncipherBuffer(const void* in, void* out, std::size_t count) {
  switch (CipherMode) {
    case cmCBC: EncipherCBC(in, out, count); break;
    case cmCFB8bit: EncipherCFB8(in, out, count); break;
    case cmCFBblock: EncipherCFBBlock(in, out, count); break;
    case cmOFB: EncipherOFB(in, out, count); break;
    case cmCTR: EncipherCTR(in, out, count); break;
  }
}

void TBlockCipher::DecipherBuffer(const void* in, void* out, std::size_t count) {
  switch (CipherMode) {
    case cmCBC: DecipherCBC(in, out, count); break;
    case cmCFB8bit: DecipherCFB8(in, out, count); break;
    case cmCFBblock: DecipherCFBBlock(in, out, count); break;
    case cmOFB: DecipherOFB(in, out, count); break;
    case cmCTR: DecipherCTR(in, out, count); break;
  }
}

std::string TBlockCipher::EncipherText(std::string_view text) {
  std::string buffer(text);
  EncipherCFB8(buffer.data(), buffer.data(), buffer.size());
  std::string encoded = Base64Encode(buffer);
  SecureFill(buffer.data(), buffer.size(), 0);
  return encoded;
}

std::string TBlockCipher::DecipherText(std::string_view base64) {
  std::string buffer = Base64Decode(base64);
  DecipherCFB8(buffer.data(), buffer.data(), buffer.size());
  return buffer;
}

// ---- TBlockCipherSized ------------------------------------------------------

namespace {

// Blocks handled per call of the multi-block operations; small enough for a
// stack buffer, large enough to keep wide implementations busy.
constexpr std::size_t kBatchBytes = 1024;

// Whole 64-bit words: a cipher then reads its input words without waiting on
// byte stores that were just made.
template <std::size_t B>
inline void XorBlock(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) {
  for (std::size_t i = 0; i < B; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x ^= y;
    std::memcpy(out + i, &x, 8);
  }
}

inline void XorBytes(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) XorBlock<8>(out + i, a + i, b + i);
  for (; i < n; ++i) out[i] = a[i] ^ b[i];
}

}  // namespace

template <std::size_t B>
TBlockCipherSized<B>::TBlockCipherSized() {
  initialVector_.fill(0xFF);
  chainValue_.fill(0xFF);
}

template <std::size_t B>
TBlockCipherSized<B>::~TBlockCipherSized() {
  SecureFill(initialVector_, 0xFF);
  SecureFill(chainValue_, 0xFF);
}

template <std::size_t B>
void TBlockCipherSized<B>::SetupKey(const void* key, std::uint32_t sizeInBits,
                                    const void* initialVector) {
  TCipher::SetupKey(key, sizeInBits, initialVector);
  try {
    ExpandKey(static_cast<const std::uint8_t*>(key), sizeInBits);
    if (initialVector) {
      std::memcpy(initialVector_.data(), initialVector, B);
    } else {
      initialVector_.fill(0);
      EncipherBlock(initialVector_.data(), initialVector_.data());
    }
  } catch (...) {
    Wipe();
    throw;
  }
  RestartChain();
}

template <std::size_t B>
void TBlockCipherSized<B>::Wipe() {
  SecureFill(initialVector_, 0xFF);
  SecureFill(chainValue_, 0xFF);
  TBlockCipher::Wipe();
}

template <std::size_t B>
void TBlockCipherSized<B>::RestartChain() {
  CheckKeyed();
  chainValue_ = initialVector_;
}

template <std::size_t B>
void TBlockCipherSized<B>::SetChainValue(const void* block) {
  CheckKeyed();
  std::memcpy(initialVector_.data(), block, B);
  RestartChain();
}

template <std::size_t B>
void TBlockCipherSized<B>::GetChainValue(void* block) {
  CheckKeyed();
  std::memcpy(block, chainValue_.data(), B);
}

template <std::size_t B>
bool TBlockCipherSized<B>::PassesKnownAnswer(const void* key, std::uint32_t sizeInBits,
                                             const std::uint8_t* plain, const std::uint8_t* expected) {
  Block work;
  SetupKey(key, sizeInBits, nullptr);
  EncipherBlock(plain, work.data());
  const bool enciphered = std::memcmp(work.data(), expected, B) == 0;
  DecipherBlock(work.data(), work.data());
  const bool deciphered = std::memcmp(work.data(), plain, B) == 0;
  Wipe();
  return enciphered && deciphered;
}

template <std::size_t B>
void TBlockCipherSized<B>::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out,
                                          std::size_t blocks) {
  for (std::size_t i = 0; i < blocks; ++i) EncipherBlock(in + i * B, out + i * B);
}

template <std::size_t B>
void TBlockCipherSized<B>::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out,
                                          std::size_t blocks) {
  for (std::size_t i = 0; i < blocks; ++i) DecipherBlock(in + i * B, out + i * B);
}

template <std::size_t B>
void TBlockCipherSized<B>::FinishPartial(const std::uint8_t* in, std::uint8_t* out,
                                         std::size_t rest) {
  if (rest == 0) return;
  EncipherBlock(chainValue_.data(), chainValue_.data());
  XorBytes(out, in, chainValue_.data(), rest);
}

template <std::size_t B>
void TBlockCipherSized<B>::EncipherCBC(const void* inp, void* outp, std::size_t count) {
  CheckKeyed();
  auto* in = static_cast<const std::uint8_t*>(inp);
  auto* out = static_cast<std::uint8_t*>(outp);
  const std::size_t full = count / B;
  for (std::size_t i = 0; i < full; ++i, in += B, out += B) {
    XorBlock<B>(chainValue_.data(), chainValue_.data(), in);
    EncipherBlock(chainValue_.data(), chainValue_.data());
    std::memcpy(out, chainValue_.data(), B);
  }
  FinishPartial(in, out, count % B);
}

template <std::size_t B>
void TBlockCipherSized<B>::DecipherCBC(const void* inp, void* outp, std::size_t count) {
  CheckKeyed();
  auto* in = static_cast<const std::uint8_t*>(inp);
  auto* out = static_cast<std::uint8_t*>(outp);
  std::size_t full = count / B;
  alignas(64) std::uint8_t saved[kBatchBytes];
  while (full > 0) {
    const std::size_t blocks = full < kBatchBytes / B ? full : kBatchBytes / B;
    const std::size_t bytes = blocks * B;
    std::memcpy(saved, in, bytes);  // the ciphertext, which in-place output overwrites
    DecipherBlocks(in, out, blocks);
    XorBlock<B>(out, out, chainValue_.data());
    XorBytes(out + B, out + B, saved, bytes - B);
    std::memcpy(chainValue_.data(), saved + bytes - B, B);
    in += bytes;
    out += bytes;
    full -= blocks;
  }
  SecureFill(saved, std::min(sizeof saved, (count / B) * B), 0);
  FinishPartial(in, out, count % B);
}

template <std::size_t B>
void TBlockCipherSized<B>::CFB8(const std::uint8_t* in, std::uint8_t* out, std::size_t count,
                                bool decipher) {
  Block t;
  for (std::size_t k = 0; k < count; ++k) {
    EncipherBlock(chainValue_.data(), t.data());
    const std::uint8_t inByte = in[k];
    out[k] = inByte ^ t[0];
    std::memmove(chainValue_.data(), chainValue_.data() + 1, B - 1);
    chainValue_[B - 1] = decipher ? inByte : out[k];
  }
  SecureFill(t, 0);
}

template <std::size_t B>
void TBlockCipherSized<B>::EncipherCFB8(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  CFB8(static_cast<const std::uint8_t*>(in), static_cast<std::uint8_t*>(out), count, false);
}

template <std::size_t B>
void TBlockCipherSized<B>::DecipherCFB8(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  CFB8(static_cast<const std::uint8_t*>(in), static_cast<std::uint8_t*>(out), count, true);
}

template <std::size_t B>
void TBlockCipherSized<B>::EncipherCFBBlock(const void* inp, void* outp, std::size_t count) {
  CheckKeyed();
  auto* in = static_cast<const std::uint8_t*>(inp);
  auto* out = static_cast<std::uint8_t*>(outp);
  for (std::size_t i = 0; i < count / B; ++i, in += B, out += B) {
    EncipherBlock(chainValue_.data(), chainValue_.data());
    XorBlock<B>(chainValue_.data(), chainValue_.data(), in);
    std::memcpy(out, chainValue_.data(), B);
  }
  FinishPartial(in, out, count % B);
}

template <std::size_t B>
void TBlockCipherSized<B>::DecipherCFBBlock(const void* inp, void* outp, std::size_t count) {
  CheckKeyed();
  auto* in = static_cast<const std::uint8_t*>(inp);
  auto* out = static_cast<std::uint8_t*>(outp);
  std::size_t full = count / B;
  // The key stream of block i is E(C[i-1]): every block of a batch at once.
  alignas(64) std::uint8_t stream[kBatchBytes];
  while (full > 0) {
    const std::size_t blocks = full < kBatchBytes / B ? full : kBatchBytes / B;
    const std::size_t bytes = blocks * B;
    std::memcpy(stream, chainValue_.data(), B);
    std::memcpy(stream + B, in, bytes - B);
    std::memcpy(chainValue_.data(), in + bytes - B, B);
    EncipherBlocks(stream, stream, blocks);
    XorBytes(out, in, stream, bytes);
    in += bytes;
    out += bytes;
    full -= blocks;
  }
  SecureFill(stream, std::min(sizeof stream, (count / B) * B), 0);
  FinishPartial(in, out, count % B);
}

template <std::size_t B>
void TBlockCipherSized<B>::EncipherOFB(const void* inp, void* outp, std::size_t count) {
  CheckKeyed();
  auto* in = static_cast<const std::uint8_t*>(inp);
  auto* out = static_cast<std::uint8_t*>(outp);
  for (std::size_t i = 0; i < count / B; ++i, in += B, out += B) {
    EncipherBlock(chainValue_.data(), chainValue_.data());
    XorBlock<B>(out, in, chainValue_.data());
  }
  FinishPartial(in, out, count % B);
}

template <std::size_t B>
void TBlockCipherSized<B>::DecipherOFB(const void* in, void* out, std::size_t count) {
  EncipherOFB(in, out, count);
}

template <std::size_t B>
void TBlockCipherSized<B>::IncrementCounter() {
  for (std::size_t i = B; i-- > 0;)
    if (++chainValue_[i] != 0) break;
}

template <std::size_t B>
void TBlockCipherSized<B>::CTR(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  alignas(64) std::uint8_t stream[kBatchBytes];
  const std::size_t total = count;
  std::size_t blocksLeft = (count + B - 1) / B;
  while (blocksLeft > 0) {
    const std::size_t blocks = blocksLeft < kBatchBytes / B ? blocksLeft : kBatchBytes / B;
    for (std::size_t i = 0; i < blocks; ++i) {
      std::memcpy(stream + i * B, chainValue_.data(), B);
      IncrementCounter();
    }
    EncipherBlocks(stream, stream, blocks);
    const std::size_t bytes = count < blocks * B ? count : blocks * B;
    XorBytes(out, in, stream, bytes);
    in += bytes;
    out += bytes;
    count -= bytes;
    blocksLeft -= blocks;
  }
  SecureFill(stream, std::min(sizeof stream, total), 0);
}

template <std::size_t B>
void TBlockCipherSized<B>::EncipherCTR(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  CTR(static_cast<const std::uint8_t*>(in), static_cast<std::uint8_t*>(out), count);
}

template <std::size_t B>
void TBlockCipherSized<B>::DecipherCTR(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  CTR(static_cast<const std::uint8_t*>(in), static_cast<std::uint8_t*>(out), count);
}

template class TBlockCipherSized<8>;
template class TBlockCipherSized<16>;

}  // namespace quillock
