#include "crypto/blockcipher.h"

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

const std::uint8_t* Bytes(const void* p) { return static_cast<const std::uint8_t*>(p); }
std::uint8_t* Bytes(void* p) { return static_cast<std::uint8_t*>(p); }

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
    ExpandKey(Bytes(key), sizeInBits);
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
void TBlockCipherSized<B>::EncipherCBC(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  cbc_.Encipher(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void TBlockCipherSized<B>::DecipherCBC(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  cbc_.Decipher(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void TBlockCipherSized<B>::EncipherCFB8(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  cfbByte_.Encipher(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void TBlockCipherSized<B>::DecipherCFB8(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  cfbByte_.Decipher(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void TBlockCipherSized<B>::EncipherCFBBlock(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  cfbBlock_.Encipher(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void TBlockCipherSized<B>::DecipherCFBBlock(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  cfbBlock_.Decipher(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void TBlockCipherSized<B>::EncipherOFB(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  ofb_.Apply(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void TBlockCipherSized<B>::DecipherOFB(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  ofb_.Apply(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void TBlockCipherSized<B>::EncipherCTR(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  ctr_.Apply(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void TBlockCipherSized<B>::DecipherCTR(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  ctr_.Apply(Bytes(in), Bytes(out), count);
}

template class TBlockCipherSized<8>;
template class TBlockCipherSized<16>;

}  // namespace quillock
