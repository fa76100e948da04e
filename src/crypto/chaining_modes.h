#pragma once
// The five chaining modes, each a small class over any block primitive of B
// bytes. A mode works on the chaining value it is given: the block cipher
// owns one value for all five, because switching modes (and the text
// helpers, which always use byte-wise feedback) continues from where the
// last operation left it.
//
// Every mode gives an output of exactly the input's length: a trailing
// partial block is combined with the encryption of the chaining value, which
// then holds that encryption for the next call to continue from.

#include <array>
#include <cstddef>
#include <cstdint>

#include "crypto/block_primitive.h"

namespace quillock {

template <std::size_t B>
class ChainingMode {
 public:
  using Block = std::array<std::uint8_t, B>;

  ChainingMode(BlockPrimitive& cipher, Block& chain) : cipher_(cipher), chain_(chain) {}

 protected:
  // Combines a trailing partial block of rest bytes with E(chaining value).
  void FinishPartial(const std::uint8_t* in, std::uint8_t* out, std::size_t rest);

  BlockPrimitive& cipher_;
  Block& chain_;
};

// Cipher block chaining: C := E(P xor CV); CV := C.
template <std::size_t B>
class CbcMode : public ChainingMode<B> {
 public:
  using ChainingMode<B>::ChainingMode;
  void Encipher(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
  void Decipher(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
};

// Cipher feedback on single bytes: each byte costs one block encryption.
template <std::size_t B>
class CfbByteMode : public ChainingMode<B> {
 public:
  using ChainingMode<B>::ChainingMode;
  void Encipher(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
  void Decipher(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

 private:
  void Run(const std::uint8_t* in, std::uint8_t* out, std::size_t count, bool decipher);
};

// Cipher feedback on whole blocks: CV := E(CV); C := P xor CV; CV := C.
template <std::size_t B>
class CfbBlockMode : public ChainingMode<B> {
 public:
  using ChainingMode<B>::ChainingMode;
  void Encipher(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
  void Decipher(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
};

// Output feedback: CV := E(CV); out := in xor CV. Its own inverse.
template <std::size_t B>
class OfbMode : public ChainingMode<B> {
 public:
  using ChainingMode<B>::ChainingMode;
  void Apply(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
};

// Counter: out := in xor E(CV), CV read as a big-endian number and counted
// up by one per block (the carry out of the first byte is dropped). Its own inverse.
template <std::size_t B>
class CtrMode : public ChainingMode<B> {
 public:
  using ChainingMode<B>::ChainingMode;
  void Apply(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

 private:
  void Increment();
};

extern template class ChainingMode<8>;
extern template class ChainingMode<16>;
extern template class CbcMode<8>;
extern template class CbcMode<16>;
extern template class CfbByteMode<8>;
extern template class CfbByteMode<16>;
extern template class CfbBlockMode<8>;
extern template class CfbBlockMode<16>;
extern template class OfbMode<8>;
extern template class OfbMode<16>;
extern template class CtrMode<8>;
extern template class CtrMode<16>;

}  // namespace quillock
