#include "crypto/md5.h"

#include <cstring>

#include "crypto/byteorder.h"
#include "crypto/errors.h"
#include "crypto/secure_wipe.h"

namespace quillock {
namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); }
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (z & (x ^ y)); }
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

template <class Fn>
inline void Step(Fn f, std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                 std::uint32_t x, std::uint32_t t, int s) {
  a = b + Rol32(a + f(b, c, d) + x + t, unsigned(s));
}

}  // namespace

TMD5::~TMD5() {
  if (initialized_) Wipe();
}

bool TMD5::RunSelfCheck() {
  struct Vector { std::string_view text; std::uint8_t digest[16]; };
  static constexpr Vector kVectors[] = {
      {"abc", {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0, 0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72}},
      {"abcdefghijklmnopqrstuvwxyz",
       {0xc3, 0xfc, 0xd3, 0xd7, 0x61, 0x92, 0xe4, 0x00, 0x7d, 0xfb, 0x49, 0x6c, 0xca, 0x67, 0xe1, 0x3b}},
  };
  bool ok = true;
  TMD5 hash;
  for (const auto& v : kVectors) {
    std::uint8_t digest[16];
    hash.BeginDigest();
    hash.AddText(v.text);
    hash.FinishDigest(digest);
    ok = ok && std::memcmp(digest, v.digest, 16) == 0;
  }
  return ok;
}

void TMD5::BeginDigest() {
  Wipe();
  state_ = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  initialized_ = true;
}

void TMD5::AddBytes(const void* data, std::size_t count) {
  if (!initialized_) throw EHashError(kHashNotInitialized);
  const std::uint64_t bits = std::uint64_t(count) * 8;
  const std::uint32_t low = std::uint32_t(bits);
  lengthLow_ += low;
  lengthHigh_ += std::uint32_t(bits >> 32) + (lengthLow_ < low ? 1 : 0);
  auto* p = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    const std::size_t room = block_.size() - index_;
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
}

void TMD5::FinishDigest(void* digest) {
  if (!initialized_) throw EHashError(kHashNotInitialized);
  block_[index_] = 0x80;
  if (index_ >= 56) Compress();
  StoreLE32(block_.data() + 56, lengthLow_);
  StoreLE32(block_.data() + 60, lengthHigh_);
  Compress();
  auto* out = static_cast<std::uint8_t*>(digest);
  for (int i = 0; i < 4; ++i) StoreLE32(out + 4 * i, state_[i]);
  Wipe();
}

void TMD5::Wipe() {
  SecureFill(state_, 0);
  SecureFill(block_, 0);
  lengthLow_ = lengthHigh_ = 0;
  index_ = 0;
  initialized_ = false;
}

void TMD5::Compress() {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block_.data() + 4 * i);
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 16; i += 4) {
    Step(F, a, b, c, d, x[i], kSine[i], 7);
    Step(F, d, a, b, c, x[i + 1], kSine[i + 1], 12);
    Step(F, c, d, a, b, x[i + 2], kSine[i + 2], 17);
    Step(F, b, c, d, a, x[i + 3], kSine[i + 3], 22);
  }
  for (int i = 0; i < 16; i += 4) {
    Step(G, a, b, c, d, x[(5 * i + 1) % 16], kSine[16 + i], 5);
    Step(G, d, a, b, c, x[(5 * i + 6) % 16], kSine[17 + i], 9);
    Step(G, c, d, a, b, x[(5 * i + 11) % 16], kSine[18 + i], 14);
    Step(G, b, c, d, a, x[(5 * i + 16) % 16], kSine[19 + i], 20);
  }
  for (int i = 0; i < 16; i += 4) {
    Step(H, a, b, c, d, x[(3 * i + 5) % 16], kSine[32 + i], 4);
    Step(H, d, a, b, c, x[(3 * i + 8) % 16], kSine[33 + i], 11);
    Step(H, c, d, a, b, x[(3 * i + 11) % 16], kSine[34 + i], 16);
    Step(H, b, c, d, a, x[(3 * i + 14) % 16], kSine[35 + i], 23);
  }
  for (int i = 0; i < 16; i += 4) {
    Step(I, a, b, c, d, x[(7 * i) % 16], kSine[48 + i], 6);
    Step(I, d, a, b, c, x[(7 * i + 7) % 16], kSine[49 + i], 10);
    Step(I, c, d, a, b, x[(7 * i + 14) % 16], kSine[50 + i], 15);
    Step(I, b, c, d, a, x[(7 * i + 21) % 16], kSine[51 + i], 21);
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  block_.fill(0);
  index_ = 0;
  SecureFill(x, sizeof x, 0);
}

}  // namespace quillock
