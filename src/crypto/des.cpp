#include "crypto/des.h"

#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "internal/byteorder.h"
#include "internal/des_tables.h"
#include "base/secure_wipe.h"

namespace quillock {

namespace {

// ---- Block halves -----------------------------------------------------------
//
// The initial permutation is a chain of bit-group exchanges between the two
// halves. Both halves leave it rotated left by three bits, which puts the
// expansion groups of S-boxes 2, 4, 6, 8 at bits 31-26, 23-18, 15-10, 7-2 and
// those of S-boxes 1, 3, 5, 7 four bits lower: a shift and a mask give each
// table's byte offset. The final permutation undoes the chain step by step.

inline void ExchangeBits(std::uint32_t& a, std::uint32_t& b, unsigned shift, std::uint32_t mask) {
  const std::uint32_t w = ((a >> shift) ^ b) & mask;
  b ^= w;
  a ^= w << shift;
}

inline void InitialPermutation(std::uint32_t& left, std::uint32_t& right) {
  ExchangeBits(left, right, 4, 0x0F0F0F0F);
  ExchangeBits(left, right, 16, 0x0000FFFF);
  ExchangeBits(right, left, 2, 0x33333333);
  ExchangeBits(right, left, 8, 0x00FF00FF);
  right = std::rotl(right, 1);
  const std::uint32_t w = (left ^ right) & 0xAAAAAAAA;
  left = std::rotl(left ^ w, 3);
  right = std::rotl(right ^ w, 2);
}

inline void FinalPermutation(std::uint32_t& left, std::uint32_t& right) {
  left = std::rotr(left, 3);
  right = std::rotr(right, 2);
  const std::uint32_t w = (left ^ right) & 0xAAAAAAAA;
  left ^= w;
  right = std::rotr(right ^ w, 1);
  ExchangeBits(right, left, 8, 0x00FF00FF);
  ExchangeBits(right, left, 2, 0x33333333);
  ExchangeBits(left, right, 16, 0x0000FFFF);
  ExchangeBits(left, right, 4, 0x0F0F0F0F);
}

// ---- Rounds -----------------------------------------------------------------

// A table entry found by its byte offset; an unscaled index saves a cycle of
// load latency on the path from one round to the next.
inline std::uint32_t Lookup(const DesSPTable& table, std::uint32_t offset) {
  std::uint32_t entry;
  std::memcpy(&entry, reinterpret_cast<const std::uint8_t*>(table.data()) + offset, 4);
  return entry;
}

// Fixes the order in which the compiler combines the round's terms.
#if defined(__has_builtin)
#if __has_builtin(__builtin_assoc_barrier)
#define QUILLOCK_KEEP_ORDER(x) __builtin_assoc_barrier(x)
#endif
#endif
#ifndef QUILLOCK_KEEP_ORDER
#define QUILLOCK_KEEP_ORDER(x) (x)
#endif

// One round: l xor f(r, subkey). k[0] holds the subkey bits of S-boxes 1, 3,
// 5, 7 where those boxes' groups lie in r, k[1] those of S-boxes 2, 4, 6, 8.
// The offset for S-box 8 takes one step less than the others, so its entry
// arrives first and meets l at once; the later entries join in the order
// they arrive, which leaves three steps after the last load. The table
// outputs occupy disjoint bits, so "or" and "add" combine them like "xor".
inline std::uint32_t Round(std::uint32_t l, std::uint32_t r, const std::uint32_t* k) {
  const std::uint32_t odd = r ^ k[0];
  const std::uint32_t even = r ^ k[1];
  std::uint32_t f = QUILLOCK_KEEP_ORDER(l ^ Lookup(kDesSP8, even & 0xFC));
  f = QUILLOCK_KEEP_ORDER(f ^ Lookup(kDesSP6, (even >> 8) & 0xFC));
  f = QUILLOCK_KEEP_ORDER(f ^ (Lookup(kDesSP4, (even >> 16) & 0xFC) |
                               Lookup(kDesSP2, (even >> 24) & 0xFC)));
  return f ^ ((Lookup(kDesSP1, std::rotl(odd, 4) & 0xFC) | Lookup(kDesSP3, (odd >> 20) & 0xFC)) +
              (Lookup(kDesSP5, (odd >> 12) & 0xFC) | Lookup(kDesSP7, (odd >> 4) & 0xFC)));
}

// Calls step(0) .. step(N - 1) with compile-time constants, unrolled by
// construction, so no optimisation level leaves the blocks' halves in arrays
// indexed at run time. (Whether the sixteen-round sequences are inlined is
// left to the compiler: forcing it was measured slower, as it spills more.)
template <std::size_t N, class Step>
inline void Unrolled(Step step) {
  [&]<std::size_t... n>(std::index_sequence<n...>) {
    (step(std::integral_constant<std::size_t, n>{}), ...);
  }(std::make_index_sequence<N>{});
}

enum class Order { kForward, kBackward };

// Sixteen rounds over N blocks in step, so the table lookups of one block
// overlap those of the others. The halves trade roles instead of being
// exchanged: on return a holds L16 and b holds R16. Backward order uses the
// subkeys from K16 down to K1, which deciphers.
template <Order O, std::size_t N>
inline void SixteenRounds(std::uint32_t (&a)[N], std::uint32_t (&b)[N],
                                   const std::uint32_t* ks) {
  for (int round = 0; round < 16; round += 2) {
    const std::uint32_t* k1 = ks + (O == Order::kForward ? 2 * round : 30 - 2 * round);
    const std::uint32_t* k2 = ks + (O == Order::kForward ? 2 * round + 2 : 28 - 2 * round);
    Unrolled<N>([&](auto n) { a[n] = Round(a[n], b[n], k1); });
    Unrolled<N>([&](auto n) { b[n] = Round(b[n], a[n], k2); });
  }
}

template <std::size_t N>
inline void LoadBlocks(const std::uint8_t* in, std::uint32_t (&l)[N],
                                std::uint32_t (&r)[N]) {
  Unrolled<N>([&](auto n) {
    l[n] = LoadBE32(in + 8 * n);
    r[n] = LoadBE32(in + 8 * n + 4);
    InitialPermutation(l[n], r[n]);
  });
}

// Stores the pre-output blocks (left half first) after the final permutation.
template <std::size_t N>
inline void StoreBlocks(std::uint8_t* out, std::uint32_t (&l)[N], std::uint32_t (&r)[N]) {
  Unrolled<N>([&](auto n) {
    FinalPermutation(l[n], r[n]);
    StoreBE32(out + 8 * n, l[n]);
    StoreBE32(out + 8 * n + 4, r[n]);
  });
}

// Three DES operations back to back. Each one's final permutation would be
// undone at once by the next one's initial permutation, so both are done
// only at the ends; the exchange of halves between the operations is the
// swap of the arguments.
template <Order O1, Order O2, Order O3, std::size_t N>
inline void TripleBlocks(const std::uint32_t* ks1, const std::uint32_t* ks2,
                         const std::uint32_t* ks3, const std::uint8_t* in, std::uint8_t* out) {
  std::uint32_t l[N], r[N];
  LoadBlocks(in, l, r);
  SixteenRounds<O1>(l, r, ks1);
  SixteenRounds<O2>(r, l, ks2);
  SixteenRounds<O3>(l, r, ks3);
  StoreBlocks(out, r, l);
}

// Blocks processed in step by the multi-block operations; four were
// measured best (three come close, more only add spills).
constexpr std::size_t kLanes = 4;

}  // namespace

// ---- DesBase ---------------------------------------------------------------

void DesBase::BuildDesSchedule(const std::uint8_t key[8],
                                  std::uint32_t schedule[kScheduleWords]) {
  const std::uint64_t k = (std::uint64_t(LoadBE32(key)) << 32) | LoadBE32(key + 4);
  auto keyBit = [k](int position) { return std::uint32_t(k >> (64 - position)) & 1; };
  std::uint32_t c = 0, d = 0;
  for (int i = 0; i < 28; ++i) {
    c = (c << 1) | keyBit(kDesPC1[i]);
    d = (d << 1) | keyBit(kDesPC1[28 + i]);
  }
  for (int round = 0; round < 16; ++round) {
    const unsigned shift = kDesRotations[round];
    c = ((c << shift) | (c >> (28 - shift))) & 0x0FFFFFFF;
    d = ((d << shift) | (d >> (28 - shift))) & 0x0FFFFFFF;
    const std::uint64_t cd = (std::uint64_t(c) << 28) | d;
    std::uint64_t subkey = 0;
    for (int j = 0; j < 48; ++j) subkey = (subkey << 1) | ((cd >> (56 - kDesPC2[j])) & 1);
    // Six-bit groups of S-boxes 1, 3, 5, 7 in the first word, 2, 4, 6, 8 in
    // the second, where the round function finds those boxes' inputs.
    auto group = [subkey](int box) { return std::uint32_t(subkey >> (42 - 6 * box)) & 63; };
    schedule[2 * round] =
        std::rotr(group(0) << 2, 4) | group(2) << 22 | group(4) << 14 | group(6) << 6;
    schedule[2 * round + 1] = group(1) << 26 | group(3) << 18 | group(5) << 10 | group(7) << 2;
  }
}

void DesBase::DesEncipher(const std::uint32_t schedule[kScheduleWords], const std::uint8_t in[8],
                             std::uint8_t out[8]) {
  std::uint32_t l[1], r[1];
  LoadBlocks(in, l, r);
  SixteenRounds<Order::kForward>(l, r, schedule);
  StoreBlocks(out, r, l);
}

void DesBase::DesDecipher(const std::uint32_t schedule[kScheduleWords], const std::uint8_t in[8],
                             std::uint8_t out[8]) {
  std::uint32_t l[1], r[1];
  LoadBlocks(in, l, r);
  SixteenRounds<Order::kBackward>(l, r, schedule);
  StoreBlocks(out, r, l);
}

// ---- TripleDes ------------------------------------------------------------------

// The key bytes fill three DES keys in turn, zero where they run out, and a
// trailing half byte is dropped. Up to 128 bits the third key repeats the
// first (two-key Triple DES, the program's case); above, it is taken from
// byte 16 on even when no whole byte is left there. Keys up to 64 bits thus
// pair with an all-zero second key.
void TripleDes::ExpandKey(const std::uint8_t* key, std::uint32_t sizeInBits) {
  std::uint8_t work[24] = {};
  std::memcpy(work, key, sizeInBits / 8);
  BuildDesSchedule(work, Schedule1.Get());
  BuildDesSchedule(work + 8, Schedule2.Get());
  if (sizeInBits > 128)
    BuildDesSchedule(work + 16, Schedule3.Get());
  else
    std::memcpy(Schedule3.data(), Schedule1.data(), Schedule3.kBytes);
  SecureFill(work, 0);
}

void TripleDes::EncipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  TripleBlocks<Order::kForward, Order::kBackward, Order::kForward, 1>(Schedule1.Get(), Schedule2.Get(),
                                                                      Schedule3.Get(), in, out);
}

void TripleDes::DecipherBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckKeyed();
  TripleBlocks<Order::kBackward, Order::kForward, Order::kBackward, 1>(Schedule3.Get(), Schedule2.Get(),
                                                                       Schedule1.Get(), in, out);
}

void TripleDes::EncipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= kLanes; blocks -= kLanes, in += 8 * kLanes, out += 8 * kLanes)
    TripleBlocks<Order::kForward, Order::kBackward, Order::kForward, kLanes>(Schedule1.Get(), Schedule2.Get(),
                                                                             Schedule3.Get(), in, out);
  for (; blocks > 0; --blocks, in += 8, out += 8) EncipherBlock(in, out);
}

void TripleDes::DecipherBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  CheckKeyed();
  for (; blocks >= kLanes; blocks -= kLanes, in += 8 * kLanes, out += 8 * kLanes)
    TripleBlocks<Order::kBackward, Order::kForward, Order::kBackward, kLanes>(Schedule3.Get(), Schedule2.Get(),
                                                                              Schedule1.Get(), in, out);
  for (; blocks > 0; --blocks, in += 8, out += 8) DecipherBlock(in, out);
}

bool TripleDes::RunSelfCheck() {
  static constexpr std::uint8_t kKey[24] = {
      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98,
      0x76, 0x54, 0x32, 0x10, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67};
  static constexpr std::uint8_t kPlain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xE7};
  static constexpr std::uint8_t kCipher[8] = {0xDE, 0x0B, 0x7C, 0x06, 0xAE, 0x5E, 0x0E, 0xD5};
  TripleDes cipher;
  return cipher.PassesKnownAnswer(kKey, 192, kPlain, kCipher);
}

}  // namespace quillock
