/*
 * Turns a message that arrives in pieces of any length into a 16-byte digest. BeginDigest sets the
 * starting state, AddBytes may then run any number of times, and FinishDigest pads, writes the
 * result and wipes, so each message needs its own BeginDigest. Bytes that don't fill a 64-byte
 * block wait in block_, with index_ counting them; between calls index_ stays below 64. Whole
 * blocks go from the caller's memory straight to CompressBlocks, the one place where message bytes
 * are mixed into state_.
 */
#include "crypto/md5.h"

#include <bit>
#include <cstring>

#include "internal/byteorder.h"
#include "crypto/errors.h"
#include "base/secure_wipe.h"

namespace quillock {
namespace {

// Step i of the 64 adds entry i, so the table is read in order while the message words change
// order from round to round.
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The four rounds written out step by step, reading the message words
// straight from the input. Each step's chain runs through b, the word
// finished last: what does not need it (a + x + t, and the parts of the
// round function made of c and d) is spelled so that it can be done first.
// G is the sum of its two terms, which never share a bit, so the one
// without b joins the early part.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  a += (x) + (t);                        \
  a += f(b, c, d);                       \
  a = std::rotl(a, s) + b;
#define MD5_STEP_G(a, b, c, d, x, t, s)  \
  a += (x) + (t) + ((c) & ~(d));         \
  a += (b) & (d);                        \
  a = std::rotl(a, s) + b;
// Picks bits of y where x is 1 and bits of z where x is 0: with x = 1 the z terms cancel and y is
// left. The inner y ^ z does not need x, the word finished last.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_H(x, y, z) ((x) ^ ((y) ^ (z)))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// Works on local copies and writes state back only after the last block; zero blocks leave state
// as it was. p must have blocks * 64 readable bytes.
void CompressBlocks(std::uint32_t state[4], const std::uint8_t* p, std::size_t blocks) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks > 0; --blocks, p += 64) {
    const std::uint32_t x0 = LoadLE32(p), x1 = LoadLE32(p + 4), x2 = LoadLE32(p + 8),
                        x3 = LoadLE32(p + 12), x4 = LoadLE32(p + 16), x5 = LoadLE32(p + 20),
                        x6 = LoadLE32(p + 24), x7 = LoadLE32(p + 28), x8 = LoadLE32(p + 32),
                        x9 = LoadLE32(p + 36), x10 = LoadLE32(p + 40), x11 = LoadLE32(p + 44),
                        x12 = LoadLE32(p + 48), x13 = LoadLE32(p + 52), x14 = LoadLE32(p + 56),
                        x15 = LoadLE32(p + 60);
    // The values from before the block are added back after its 64 steps. Without that, the steps
    // could be run backwards from the result.
    const std::uint32_t aa = a, bb = b, cc = c, dd = d;
    // Each step rewrites only the word named first, and the next step names the words rotated by
    // one place, so nothing is moved. After four steps the names line up again.
    MD5_STEP(MD5_F, a, b, c, d, x0, kSine[0], 7)
    MD5_STEP(MD5_F, d, a, b, c, x1, kSine[1], 12)
    MD5_STEP(MD5_F, c, d, a, b, x2, kSine[2], 17)
    MD5_STEP(MD5_F, b, c, d, a, x3, kSine[3], 22)
    MD5_STEP(MD5_F, a, b, c, d, x4, kSine[4], 7)
    MD5_STEP(MD5_F, d, a, b, c, x5, kSine[5], 12)
    MD5_STEP(MD5_F, c, d, a, b, x6, kSine[6], 17)
    MD5_STEP(MD5_F, b, c, d, a, x7, kSine[7], 22)
    MD5_STEP(MD5_F, a, b, c, d, x8, kSine[8], 7)
    MD5_STEP(MD5_F, d, a, b, c, x9, kSine[9], 12)
    MD5_STEP(MD5_F, c, d, a, b, x10, kSine[10], 17)
    MD5_STEP(MD5_F, b, c, d, a, x11, kSine[11], 22)
    MD5_STEP(MD5_F, a, b, c, d, x12, kSine[12], 7)
    MD5_STEP(MD5_F, d, a, b, c, x13, kSine[13], 12)
    MD5_STEP(MD5_F, c, d, a, b, x14, kSine[14], 17)
    MD5_STEP(MD5_F, b, c, d, a, x15, kSine[15], 22)

    MD5_STEP_G(a, b, c, d, x1, kSine[16], 5)
    MD5_STEP_G(d, a, b, c, x6, kSine[17], 9)
    MD5_STEP_G(c, d, a, b, x11, kSine[18], 14)
    MD5_STEP_G(b, c, d, a, x0, kSine[19], 20)
    MD5_STEP_G(a, b, c, d, x5, kSine[20], 5)
    MD5_STEP_G(d, a, b, c, x10, kSine[21], 9)
    MD5_STEP_G(c, d, a, b, x15, kSine[22], 14)
    MD5_STEP_G(b, c, d, a, x4, kSine[23], 20)
    MD5_STEP_G(a, b, c, d, x9, kSine[24], 5)
    MD5_STEP_G(d, a, b, c, x14, kSine[25], 9)
    MD5_STEP_G(c, d, a, b, x3, kSine[26], 14)
    MD5_STEP_G(b, c, d, a, x8, kSine[27], 20)
    MD5_STEP_G(a, b, c, d, x13, kSine[28], 5)
    MD5_STEP_G(d, a, b, c, x2, kSine[29], 9)
    MD5_STEP_G(c, d, a, b, x7, kSine[30], 14)
    MD5_STEP_G(b, c, d, a, x12, kSine[31], 20)

    MD5_STEP(MD5_H, a, b, c, d, x5, kSine[32], 4)
    MD5_STEP(MD5_H, d, a, b, c, x8, kSine[33], 11)
    MD5_STEP(MD5_H, c, d, a, b, x11, kSine[34], 16)
    MD5_STEP(MD5_H, b, c, d, a, x14, kSine[35], 23)
    MD5_STEP(MD5_H, a, b, c, d, x1, kSine[36], 4)
    MD5_STEP(MD5_H, d, a, b, c, x4, kSine[37], 11)
    MD5_STEP(MD5_H, c, d, a, b, x7, kSine[38], 16)
    MD5_STEP(MD5_H, b, c, d, a, x10, kSine[39], 23)
    MD5_STEP(MD5_H, a, b, c, d, x13, kSine[40], 4)
    MD5_STEP(MD5_H, d, a, b, c, x0, kSine[41], 11)
    MD5_STEP(MD5_H, c, d, a, b, x3, kSine[42], 16)
    MD5_STEP(MD5_H, b, c, d, a, x6, kSine[43], 23)
    MD5_STEP(MD5_H, a, b, c, d, x9, kSine[44], 4)
    MD5_STEP(MD5_H, d, a, b, c, x12, kSine[45], 11)
    MD5_STEP(MD5_H, c, d, a, b, x15, kSine[46], 16)
    MD5_STEP(MD5_H, b, c, d, a, x2, kSine[47], 23)

    MD5_STEP(MD5_I, a, b, c, d, x0, kSine[48], 6)
    MD5_STEP(MD5_I, d, a, b, c, x7, kSine[49], 10)
    MD5_STEP(MD5_I, c, d, a, b, x14, kSine[50], 15)
    MD5_STEP(MD5_I, b, c, d, a, x5, kSine[51], 21)
    MD5_STEP(MD5_I, a, b, c, d, x12, kSine[52], 6)
    MD5_STEP(MD5_I, d, a, b, c, x3, kSine[53], 10)
    MD5_STEP(MD5_I, c, d, a, b, x10, kSine[54], 15)
    MD5_STEP(MD5_I, b, c, d, a, x1, kSine[55], 21)
    MD5_STEP(MD5_I, a, b, c, d, x8, kSine[56], 6)
    MD5_STEP(MD5_I, d, a, b, c, x15, kSine[57], 10)
    MD5_STEP(MD5_I, c, d, a, b, x6, kSine[58], 15)
    MD5_STEP(MD5_I, b, c, d, a, x13, kSine[59], 21)
    MD5_STEP(MD5_I, a, b, c, d, x4, kSine[60], 6)
    MD5_STEP(MD5_I, d, a, b, c, x11, kSine[61], 10)
    MD5_STEP(MD5_I, c, d, a, b, x2, kSine[62], 15)
    MD5_STEP(MD5_I, b, c, d, a, x9, kSine[63], 21)
    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_STEP_G
#undef MD5_H
#undef MD5_I

}  // namespace

// A digest that was finished has already been wiped; this catches one abandoned midway.
Md5::~Md5() {
  if (initialized_) Wipe();
}

bool Md5::RunSelfCheck() {
  struct Vector { std::string_view text; std::uint8_t digest[16]; };
  static constexpr Vector kVectors[] = {
      {"abc", {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0, 0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72}},
      {"abcdefghijklmnopqrstuvwxyz",
       {0xc3, 0xfc, 0xd3, 0xd7, 0x61, 0x92, 0xe4, 0x00, 0x7d, 0xfb, 0x49, 0x6c, 0xca, 0x67, 0xe1, 0x3b}},
  };
  bool ok = true;
  Md5 hash;
  // One object serves all vectors, so a BeginDigest that left something behind from the previous
  // message would show up here.
  for (const auto& v : kVectors) {
    std::uint8_t digest[16];
    hash.BeginDigest();
    hash.AddText(v.text);
    hash.FinishDigest(digest);
    ok = ok && std::memcmp(digest, v.digest, 16) == 0;
  }
  return ok;
}

void Md5::BeginDigest() {
  // Must come before the two assignments below, since it zeroes state_ and clears initialized_. It
  // also drops a message left unfinished.
  Wipe();
  state_ = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  initialized_ = true;
}

void Md5::AddBytes(const void* data, std::size_t count) {
  if (!initialized_) throw HashError(kHashNotInitialized);
  const std::uint64_t bits = std::uint64_t(count) * 8;
  const std::uint32_t low = std::uint32_t(bits);
  lengthLow_ += low;
  // An unsigned sum that wrapped is smaller than what was added, which gives the carry: 0xFFFFFFF8
  // + 16 leaves 8, and 8 < 16 adds 1 to the high half.
  lengthHigh_ += std::uint32_t(bits >> 32) + (lengthLow_ < low ? 1 : 0);
  auto* p = static_cast<const std::uint8_t*>(data);
  if (index_ > 0) {
    const std::size_t room = block_.size() - index_;
    // Strictly less: input that exactly fills the block goes on to be compressed. With index_ 60
    // and count 4, room is 4, so the block is processed now and index_ ends at 0, not 64.
    if (count < room) {
      std::memcpy(block_.data() + index_, p, count);
      index_ += count;
      return;
    }
    std::memcpy(block_.data() + index_, p, room);
    Compress();
    p += room;
    count -= room;
  }
  // Whole blocks need no copy: they are compressed where they lie.
  if (const std::size_t blocks = count / 64) {
    CompressBlocks(state_.data(), p, blocks);
    p += blocks * 64;
    count -= blocks * 64;
  }
  // Fewer than 64 bytes are left here. With 10 bytes waiting and 200 added, 54 complete the block,
  // 128 are compressed in place and 18 are kept.
  std::memcpy(block_.data(), p, count);
  index_ = count;
}

void Md5::FinishDigest(void* digest) {
  if (!initialized_) throw HashError(kHashNotInitialized);
  // There is always room for this marker byte because index_ is below 64.
  block_[index_] = 0x80;
  std::memset(block_.data() + index_ + 1, 0, block_.size() - index_ - 1);
  // The length needs bytes 56 to 63. With index_ 55 the marker takes byte 55 and the length still
  // fits; with 56 it would overlap, so this block is compressed and the length goes into a further
  // one.
  if (index_ >= 56) {
    Compress();
    // Compress leaves the old bytes in place, and the extra block must be zero ahead of the
    // length.
    block_.fill(0);
  }
  // The padding was written directly to block_, not through AddBytes, so the length counts message
  // bits only.
  StoreLE32(block_.data() + 56, lengthLow_);
  StoreLE32(block_.data() + 60, lengthHigh_);
  Compress();
  auto* out = static_cast<std::uint8_t*>(digest);
  for (int i = 0; i < 4; ++i) StoreLE32(out + 4 * i, state_[i]);
  Wipe();
}

// Clearing initialized_ makes AddBytes and FinishDigest throw until the next BeginDigest. The
// length and index_ must restart at zero, or the next message would be counted and placed wrongly.
void Md5::Wipe() {
  SecureFill(state_, 0);
  SecureFill(block_, 0);
  lengthLow_ = lengthHigh_ = 0;
  index_ = 0;
  initialized_ = false;
}

// Expects block_ to be completely filled, since all 64 bytes are read whatever index_ says.
void Md5::Compress() {
  CompressBlocks(state_.data(), block_.data(), 1);
  index_ = 0;
}

}  // namespace quillock
