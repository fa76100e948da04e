/*
 * Keys a block cipher, keeps its chaining state and passes each buffer call to the chosen mode.
 * SetupKey must come first, since the mode calls refuse to run on a cipher that is not keyed. The
 * mode objects all refer to the one chainValue_, so successive calls continue a single chain, and
 * RestartChain is needed before a new message or a change of direction can start from the initial
 * vector again.
 */
#include "crypto/blockcipher.h"

#include <cstring>

#include "crypto/base64.h"
#include "crypto/errors.h"
#include "base/secure_wipe.h"

namespace quillock {

// ---- BlockCipher -----------------------------------------------------------

void BlockCipher::CheckKeyed() const {
  if (!initialized_) throw BlockCipherError(kCipherNotInitialized);
}

void BlockCipher::EncipherBuffer(const void* in, void* out, std::size_t count) {
  switch (CipherMode) {
    case Chaining::Cbc: EncipherCBC(in, out, count); break;
    case Chaining::Cfb8: EncipherCFB8(in, out, count); break;
    case Chaining::CfbBlock: EncipherCFBBlock(in, out, count); break;
    case Chaining::Ofb: EncipherOFB(in, out, count); break;
    case Chaining::Ctr: EncipherCTR(in, out, count); break;
  }
}

void BlockCipher::DecipherBuffer(const void* in, void* out, std::size_t count) {
  switch (CipherMode) {
    case Chaining::Cbc: DecipherCBC(in, out, count); break;
    case Chaining::Cfb8: DecipherCFB8(in, out, count); break;
    case Chaining::CfbBlock: DecipherCFBBlock(in, out, count); break;
    case Chaining::Ofb: DecipherOFB(in, out, count); break;
    case Chaining::Ctr: DecipherCTR(in, out, count); break;
  }
}

// Enciphers from the current chain value without restarting it, so DecipherText needs the chain
// put back to that same value first. Byte-wise feedback keeps the length, so the text needs no
// padding to whole blocks.
std::string BlockCipher::EncipherText(std::string_view text) {
  std::string buffer(text);
  EncipherCFB8(buffer.data(), buffer.data(), buffer.size());
  std::string encoded = Base64Encode(buffer);
  SecureFill(buffer.data(), buffer.size(), 0);
  return encoded;
}

std::string BlockCipher::DecipherText(std::string_view base64) {
  // Base64Decode stops silently at a bad character, so malformed text yields a shorter result and
  // not an error.
  std::string buffer = Base64Decode(base64);
  DecipherCFB8(buffer.data(), buffer.data(), buffer.size());
  return buffer;
}

// ---- SizedBlockCipher ------------------------------------------------------

namespace {

const std::uint8_t* Bytes(const void* p) { return static_cast<const std::uint8_t*>(p); }
std::uint8_t* Bytes(void* p) { return static_cast<std::uint8_t*>(p); }

}  // namespace

template <std::size_t B>
SizedBlockCipher<B>::SizedBlockCipher() {
  initialVector_.fill(0xFF);
  chainValue_.fill(0xFF);
}

template <std::size_t B>
SizedBlockCipher<B>::~SizedBlockCipher() {
  SecureFill(initialVector_, 0xFF);
  SecureFill(chainValue_, 0xFF);
}

// Keys the cipher and puts the chain at its start. A given initial vector must supply B bytes;
// without one, the vector is the encryption of an all-zero block, so it depends on the key alone.
template <std::size_t B>
void SizedBlockCipher<B>::SetupKey(const void* key, std::uint32_t sizeInBits,
                                    const void* initialVector) {
  Cipher::SetupKey(key, sizeInBits, initialVector);
  try {
    // The schedule must exist before EncipherBlock can derive a vector below.
    ExpandKey(Bytes(key), sizeInBits);
    if (initialVector) {
      std::memcpy(initialVector_.data(), initialVector, B);
    } else {
      initialVector_.fill(0);
      EncipherBlock(initialVector_.data(), initialVector_.data());
    }
  } catch (...) {
    // A failed set-up must not leave a new vector behind; the error still reaches the caller.
    Wipe();
    throw;
  }
  RestartChain();
}

template <std::size_t B>
void SizedBlockCipher<B>::Wipe() {
  SecureFill(initialVector_, 0xFF);
  SecureFill(chainValue_, 0xFF);
  BlockCipher::Wipe();
}

template <std::size_t B>
void SizedBlockCipher<B>::RestartChain() {
  CheckKeyed();
  chainValue_ = initialVector_;
}

// Replaces the initial vector too, so later RestartChain calls return to this block and not to the
// vector SetupKey set.
template <std::size_t B>
void SizedBlockCipher<B>::SetChainValue(const void* block) {
  CheckKeyed();
  std::memcpy(initialVector_.data(), block, B);
  RestartChain();
}

// Gives the running value, which equals the initial vector right after RestartChain. The target
// must have room for B bytes.
template <std::size_t B>
void SizedBlockCipher<B>::GetChainValue(void* block) {
  CheckKeyed();
  std::memcpy(block, chainValue_.data(), B);
}

template <std::size_t B>
bool SizedBlockCipher<B>::PassesKnownAnswer(const void* key, std::uint32_t sizeInBits,
                                             const std::uint8_t* plain, const std::uint8_t* expected) {
  Block work;
  SetupKey(key, sizeInBits, nullptr);
  EncipherBlock(plain, work.data());
  const bool enciphered = std::memcmp(work.data(), expected, B) == 0;
  // Deciphers the cipher's own output in place, so this also tests that in and out may be the same
  // buffer.
  DecipherBlock(work.data(), work.data());
  const bool deciphered = std::memcmp(work.data(), plain, B) == 0;
  Wipe();
  return enciphered && deciphered;
}

template <std::size_t B>
void SizedBlockCipher<B>::EncipherCBC(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  cbc_.Encipher(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void SizedBlockCipher<B>::DecipherCBC(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  cbc_.Decipher(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void SizedBlockCipher<B>::EncipherCFB8(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  cfbByte_.Encipher(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void SizedBlockCipher<B>::DecipherCFB8(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  cfbByte_.Decipher(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void SizedBlockCipher<B>::EncipherCFBBlock(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  cfbBlock_.Encipher(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void SizedBlockCipher<B>::DecipherCFBBlock(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  cfbBlock_.Decipher(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void SizedBlockCipher<B>::EncipherOFB(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  ofb_.Apply(Bytes(in), Bytes(out), count);
}

// The same Apply as for enciphering: the key stream is combined by exclusive or, which undoes
// itself when the chain starts from the same value.
template <std::size_t B>
void SizedBlockCipher<B>::DecipherOFB(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  ofb_.Apply(Bytes(in), Bytes(out), count);
}

template <std::size_t B>
void SizedBlockCipher<B>::EncipherCTR(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  ctr_.Apply(Bytes(in), Bytes(out), count);
}

// As with OFB, one operation serves both directions.
template <std::size_t B>
void SizedBlockCipher<B>::DecipherCTR(const void* in, void* out, std::size_t count) {
  CheckKeyed();
  ctr_.Apply(Bytes(in), Bytes(out), count);
}

// The member bodies are in this file and the header declares these two instantiations extern, so a
// further block length needs a line in both places.
template class SizedBlockCipher<8>;
template class SizedBlockCipher<16>;

}  // namespace quillock
