#include "crypto/cipher.h"

#include <array>
#include <new>
#include <vector>

#include "crypto/base64.h"
#include "crypto/errors.h"
#include "base/secure_wipe.h"

namespace quillock {

// The key and the vector are the derived ciphers' business.
void Cipher::SetupKey(const void* /*key*/, std::uint32_t sizeInBits, const void* /*initialVector*/) {
  if (initialized_) Wipe();
  if (sizeInBits == 0 || sizeInBits % 4 != 0 || sizeInBits > std::uint32_t(MaxKeySize()))
    throw CipherError(kInvalidKeySize);
  initialized_ = true;
}

void Cipher::Wipe() {
  keyMaterial_.Wipe();
  initialized_ = false;
}

namespace {

// The digest a key is cut from: filled with 0xFF bytes however keying ends.
class DigestBuffer {
 public:
  explicit DigestBuffer(std::size_t size) : bytes_(size) {}
  ~DigestBuffer() { SecureFill(bytes_.data(), bytes_.size(), 0xFF); }
  DigestBuffer(const DigestBuffer&) = delete;
  DigestBuffer& operator=(const DigestBuffer&) = delete;
  std::uint8_t* data() { return bytes_.data(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

// A failure keeps its own message: a key size the cipher refuses is
// "Invalid key size", a hash used out of order "Hash not initialized", and
// only memory that cannot be had is the digest's allocation failure.
void Cipher::SetupKeyFromText(std::string_view text, const HashClass& hashClass) {
  if (initialized_) Wipe();
  try {
    DigestBuffer digest(std::size_t(hashClass.HashSize / 8));
    auto hash = hashClass.Create();
    hash->BeginDigest();
    hash->AddText(text);
    hash->FinishDigest(digest.data());
    const int keySize = MaxKeySize() < hashClass.HashSize ? MaxKeySize() : hashClass.HashSize;
    SetupKey(digest.data(), std::uint32_t(keySize), nullptr);
  } catch (const std::bad_alloc&) {
    throw CipherError(kDigestAllocationFailed);
  }
}

template <class Transform>
std::uint64_t Cipher::RunStream(ByteSource& source, ByteSink& destination, std::uint64_t count,
                                 Transform transform) {
  std::array<std::uint8_t, kStreamChunkSize> chunk;
  std::uint64_t total = 0;
  auto round = [&](std::size_t request) {
    // A source that lends its bytes spares two copies per chunk; what the
    // cipher sees, chunk by chunk, is the same either way.
    std::size_t n;
    std::uint8_t* data = source.Lend(request, n);
    if (!data) {
      data = chunk.data();
      n = source.Read(data, request);
    }
    total += n;
    transform(data, n);
    destination.Write(data, n);
    if (OnProgress) OnProgress(nullptr, std::int64_t(total), std::int64_t(count));
  };
  for (std::uint64_t i = count / kStreamChunkSize; i > 0; --i) round(kStreamChunkSize);
  if (const std::size_t rest = count % kStreamChunkSize) round(rest);
  SecureFill(chunk.data(), chunk.size(), 0);
  return total;
}

std::uint64_t Cipher::EncipherStream(ByteSource& source, ByteSink& destination,
                                      std::uint64_t count) {
  return RunStream(source, destination, count,
                   [this](std::uint8_t* p, std::size_t n) { EncipherBuffer(p, p, n); });
}

std::uint64_t Cipher::DecipherStream(ByteSource& source, ByteSink& destination,
                                      std::uint64_t count) {
  return RunStream(source, destination, count,
                   [this](std::uint8_t* p, std::size_t n) { DecipherBuffer(p, p, n); });
}

std::string Cipher::EncipherText(std::string_view text) {
  std::string buffer(text);
  EncipherBuffer(buffer.data(), buffer.data(), buffer.size());
  std::string encoded = Base64Encode(buffer);
  SecureFill(buffer.data(), buffer.size(), 0);
  return encoded;
}

std::string Cipher::DecipherText(std::string_view base64) {
  std::string buffer = Base64Decode(base64);
  DecipherBuffer(buffer.data(), buffer.data(), buffer.size());
  return buffer;
}

}  // namespace quillock
