/*
 * Turns a block cipher into one for data of any length by linking blocks through a chaining value
 * held by reference, so each call continues where the last one stopped. CTR and the decryption
 * side of CBC and block CFB know a batch of cipher inputs in advance and use the multi-block
 * operations; the other paths need each result before the next block can start. CBC, block CFB and
 * OFB pass what remains after the whole blocks to FinishPartial. Splitting a message between calls
 * gives the same bytes as one call if each split falls on a block boundary.
 */
#include "crypto/chaining_modes.h"

#include <algorithm>
#include <cstring>

#include "base/secure_wipe.h"

namespace quillock {

namespace {

// Blocks handled per call of the multi-block operations; small enough for a
// stack buffer, large enough to keep wide implementations busy.
constexpr std::size_t kBatchBytes = 1024;

// Whole 64-bit words: a cipher then reads its input words without waiting on
// byte stores that were just made.
template <std::size_t B>
inline void XorBlock(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) {
  // B must be a multiple of 8, or the last word would run past the block. Both words are loaded
  // before the store, so out may be the same pointer as a or b; memcpy keeps unaligned buffers
  // legal.
  for (std::size_t i = 0; i < B; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x ^= y;
    std::memcpy(out + i, &x, 8);
  }
}

// Takes whole words first, then single bytes: n = 13 is one word and five bytes. n = 0 touches
// nothing.
inline void XorBytes(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) XorBlock<8>(out + i, a + i, b + i);
  for (; i < n; ++i) out[i] = a[i] ^ b[i];
}

}  // namespace

template <std::size_t B>
void ChainingMode<B>::FinishPartial(const std::uint8_t* in, std::uint8_t* out, std::size_t rest) {
  // Without this return, a message of whole blocks would encrypt the chaining value once more and
  // change what the next call produces.
  if (rest == 0) return;
  // Decryption also comes through here and also enciphers, since both directions need the same key
  // stream to cancel out.
  cipher_.EncipherBlock(chain_.data(), chain_.data());
  XorBytes(out, in, chain_.data(), rest);
}

// ---- CBC ---------------------------------------------------------------------

template <std::size_t B>
void CbcMode<B>::Encipher(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  auto& chain = this->chain_;
  const std::size_t full = count / B;
  // A true result means the cipher has done all full blocks and updated chain. The fallback starts
  // again from the first block, so a false result must leave chain and the data untouched.
  if (!this->cipher_.EncipherCbcRun(chain.data(), in, out, full)) {
    for (std::size_t i = 0; i < full; ++i, in += B, out += B) {
      XorBlock<B>(chain.data(), chain.data(), in);
      this->cipher_.EncipherBlock(chain.data(), chain.data());
      std::memcpy(out, chain.data(), B);
    }
  } else {
    in += full * B;
    // The run took the pointers by value, so they are moved here to the partial block; the
    // fallback loop moves them itself.
    out += full * B;
  }
  this->FinishPartial(in, out, count % B);
}

template <std::size_t B>
void CbcMode<B>::Decipher(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  auto& chain = this->chain_;
  std::size_t full = count / B;
  if (this->cipher_.DecipherCbcRun(chain.data(), in, out, full)) {
    this->FinishPartial(in + full * B, out + full * B, count % B);
    return;
  }
  // Blocks are independent once their ciphertext is saved: a batch at a time.
  alignas(64) std::uint8_t saved[kBatchBytes];
  while (full > 0) {
    const std::size_t blocks = full < kBatchBytes / B ? full : kBatchBytes / B;
    const std::size_t bytes = blocks * B;
    std::memcpy(saved, in, bytes);  // the ciphertext, which in-place output overwrites
    this->cipher_.DecipherBlocks(in, out, blocks);
    // The batch's first block pairs with the ciphertext before the batch, still in chain; each
    // later block pairs with the saved block one place earlier. With a single block, bytes - B is
    // 0 and the second call does nothing.
    XorBlock<B>(out, out, chain.data());
    XorBytes(out + B, out + B, saved, bytes - B);
    // Must follow the XOR above, which still needs the old value. The last ciphertext block then
    // links to the next batch or call.
    std::memcpy(chain.data(), saved + bytes - B, B);
    in += bytes;
    out += bytes;
    full -= blocks;
  }
  // full has been counted down to 0, so the length is worked out again from count. The first batch
  // is the largest, so this covers all that was written: 100 bytes with B = 16 clear 96.
  SecureFill(saved, std::min(sizeof saved, (count / B) * B), 0);
  this->FinishPartial(in, out, count % B);
}

// ---- CFB on bytes --------------------------------------------------------------

template <std::size_t B>
void CfbByteMode<B>::Run(const std::uint8_t* in, std::uint8_t* out, std::size_t count,
                         bool decipher) {
  auto& chain = this->chain_;
  std::array<std::uint8_t, B> t;
  for (std::size_t k = 0; k < count; ++k) {
    this->cipher_.EncipherBlock(chain.data(), t.data());
    // Read before out[k] is written, because in-place decryption would otherwise feed back
    // plaintext.
    const std::uint8_t inByte = in[k];
    out[k] = inByte ^ t[0];
    // Shifts the register left by one byte to make room for the new ciphertext byte at the end;
    // the ranges overlap, hence memmove.
    std::memmove(chain.data(), chain.data() + 1, B - 1);
    // Both directions feed back ciphertext, which is the input when deciphering and the output
    // when enciphering.
    chain[B - 1] = decipher ? inByte : out[k];
  }
  SecureFill(t, 0);
}

template <std::size_t B>
void CfbByteMode<B>::Encipher(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  Run(in, out, count, false);
}

template <std::size_t B>
void CfbByteMode<B>::Decipher(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  Run(in, out, count, true);
}

// ---- CFB on blocks -------------------------------------------------------------

template <std::size_t B>
void CfbBlockMode<B>::Encipher(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  auto& chain = this->chain_;
  for (std::size_t i = 0; i < count / B; ++i, in += B, out += B) {
    this->cipher_.EncipherBlock(chain.data(), chain.data());
    XorBlock<B>(chain.data(), chain.data(), in);
    std::memcpy(out, chain.data(), B);
  }
  this->FinishPartial(in, out, count % B);
}

template <std::size_t B>
void CfbBlockMode<B>::Decipher(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  auto& chain = this->chain_;
  std::size_t full = count / B;
  // The key stream of block i is E(C[i-1]): every block of a batch at once.
  alignas(64) std::uint8_t stream[kBatchBytes];
  while (full > 0) {
    const std::size_t blocks = full < kBatchBytes / B ? full : kBatchBytes / B;
    const std::size_t bytes = blocks * B;
    // The cipher inputs are the ciphertext shifted by one block: chain first, then all blocks of
    // the batch but its last. For three blocks that is CV, C0, C1, while C2 goes to chain. All
    // three copies must precede the final XOR, which overwrites in when working in place.
    std::memcpy(stream, chain.data(), B);
    std::memcpy(stream + B, in, bytes - B);
    std::memcpy(chain.data(), in + bytes - B, B);
    this->cipher_.EncipherBlocks(stream, stream, blocks);
    XorBytes(out, in, stream, bytes);
    in += bytes;
    out += bytes;
    full -= blocks;
  }
  SecureFill(stream, std::min(sizeof stream, (count / B) * B), 0);
  this->FinishPartial(in, out, count % B);
}

// ---- OFB -------------------------------------------------------------------------

template <std::size_t B>
void OfbMode<B>::Apply(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  auto& chain = this->chain_;
  for (std::size_t i = 0; i < count / B; ++i, in += B, out += B) {
    this->cipher_.EncipherBlock(chain.data(), chain.data());
    // The chaining value never depends on the data, so enciphering and deciphering are this same
    // loop.
    XorBlock<B>(out, in, chain.data());
  }
  this->FinishPartial(in, out, count % B);
}

// ---- CTR -------------------------------------------------------------------------

template <std::size_t B>
void CtrMode<B>::Increment() {
  auto& chain = this->chain_;
  // Goes from the last byte to the first and stops at the first byte that does not wrap to zero:
  // an ending of 01 FF becomes 02 00. The test comes before the decrement, so the unsigned index
  // ends cleanly after byte 0.
  for (std::size_t i = B; i-- > 0;)
    if (++chain[i] != 0) break;
}

// A trailing partial block takes a whole counter block, like a full one.
template <std::size_t B>
void CtrMode<B>::Apply(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  alignas(64) std::uint8_t stream[kBatchBytes];
  const std::size_t total = count;
  // Rounds up: 20 bytes with B = 16 take two counter blocks. The 12 key stream bytes left over are
  // dropped, and the next call starts on a fresh counter.
  std::size_t blocksLeft = (count + B - 1) / B;
  while (blocksLeft > 0) {
    const std::size_t blocks = blocksLeft < kBatchBytes / B ? blocksLeft : kBatchBytes / B;
    for (std::size_t i = 0; i < blocks; ++i) {
      std::memcpy(stream + i * B, this->chain_.data(), B);
      Increment();
    }
    // The counters are replaced in place by their encryptions; chain already holds the counter
    // after this batch.
    this->cipher_.EncipherBlocks(stream, stream, blocks);
    // Less than blocks * B only in the last batch, where the data may end inside a block.
    const std::size_t bytes = count < blocks * B ? count : blocks * B;
    XorBytes(out, in, stream, bytes);
    in += bytes;
    out += bytes;
    count -= bytes;
    blocksLeft -= blocks;
  }
  SecureFill(stream, std::min(sizeof stream, total), 0);
}

// The template bodies are visible only here and the header declares these instances extern, so
// another block size needs its own lines in both places.
template class ChainingMode<8>;
template class ChainingMode<16>;
template class CbcMode<8>;
template class CbcMode<16>;
template class CfbByteMode<8>;
template class CfbByteMode<16>;
template class CfbBlockMode<8>;
template class CfbBlockMode<16>;
template class OfbMode<8>;
template class OfbMode<16>;
template class CtrMode<8>;
template class CtrMode<16>;

}  // namespace quillock
