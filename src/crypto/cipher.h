#pragma once
// The cipher family: Cipher, the class-level description every cipher class
// has, key set-up from a passphrase, and stream encryption in fixed chunks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/hash.h"
#include "crypto/key_material.h"
#include "base/byte_stream.h"

namespace quillock {

class Cipher;

// What a cipher class answers without an instance: a class reference.
struct CipherClass {
  // The cipher's library identifier (its kLibraryId): a number of the cipher
  // family, not the index a container carries, which is the algorithm
  // table's business (e.g. Blowfish is library identifier 5, index 0).
  int Id;
  std::string_view Algorithm;
  int MaxKeySize;  // bits
  int BlockSize;   // bits; -1 for a stream cipher
  bool (*RunSelfCheck)();
  std::unique_ptr<Cipher> (*Create)();
};

template <class T>
const CipherClass& CipherClassOf() {
  static const CipherClass info{T::kLibraryId, T::kAlgorithm, T::kMaxKeySize, T::kBlockSize,
                                &T::RunSelfCheck,
                                []() -> std::unique_ptr<Cipher> { return std::make_unique<T>(); }};
  return info;
}

// Progress of a stream operation: bytes done so far and the count asked for.
using ProgressHandler = std::function<void(void* Sender, std::int64_t mSize, std::int64_t totalSize)>;

// Size of the chunks the stream operations hand to the buffer operations.
// Containers depend on it (RC4's per-call restart, the CBC partial block).
inline constexpr std::size_t kStreamChunkSize = 8192;

class Cipher {
 public:
  static constexpr int kBlockSize = -1;

  Cipher() = default;
  Cipher(const Cipher&) = delete;
  Cipher& operator=(const Cipher&) = delete;
  // Key arrays wipe themselves as they are destroyed, and the block bases
  // their vectors, so no cipher needs a destructor of its own.
  virtual ~Cipher() = default;

  virtual const CipherClass& Class() const = 0;
  int Id() const { return Class().Id; }
  std::string_view Algorithm() const { return Class().Algorithm; }
  int MaxKeySize() const { return Class().MaxKeySize; }
  int BlockSize() const { return Class().BlockSize; }

  // Checks the size (positive, a multiple of 4, at most MaxKeySize) and marks
  // the cipher keyed; derived ciphers build their schedules on top of it.
  virtual void SetupKey(const void* key, std::uint32_t sizeInBits, const void* initialVector);
  // Keys the cipher with the digest of text under the given hash class. A
  // failure raises its own error: CipherError "Invalid key size" for a key
  // the cipher refuses, the hash's own error, and CipherError "Unable to
  // allocate sufficient memory for hash digest" only when memory runs out.
  void SetupKeyFromText(std::string_view text, const HashClass& hashClass);

  // Transform count bytes; in and out may be the same buffer.
  virtual void EncipherBuffer(const void* in, void* out, std::size_t count) = 0;
  virtual void DecipherBuffer(const void* in, void* out, std::size_t count) = 0;

  // Runs the buffer operation over count bytes of source in 8192-byte chunks
  // and writes each chunk to destination; returns the bytes actually read.
  std::uint64_t EncipherStream(ByteSource& source, ByteSink& destination, std::uint64_t count);
  std::uint64_t DecipherStream(ByteSource& source, ByteSink& destination, std::uint64_t count);

  // Base64 text helpers (RFC 4648 alphabet, "=" padding).
  virtual std::string EncipherText(std::string_view text);
  virtual std::string DecipherText(std::string_view base64);

  // Returns to the state right after key set-up.
  virtual void RestartChain() = 0;
  // Erases every KeyArray bound to keyMaterial_ and un-keys the cipher.
  virtual void Wipe();

  bool Initialized() const { return initialized_; }

  ProgressHandler OnProgress;

 protected:
  bool initialized_ = false;
  // The cipher's key schedules, each a KeyArray bound to this list.
  KeyMaterial keyMaterial_;

 private:
  template <class Transform>
  std::uint64_t RunStream(ByteSource& source, ByteSink& destination, std::uint64_t count,
                          Transform transform);
};

// What every concrete cipher shares: its class reference, built from the
// class values it declares (kLibraryId, kAlgorithm, kMaxKeySize and the
// static RunSelfCheck). A cipher derives from ConcreteCipher<itself, its base>.
template <class Derived, class Base>
class ConcreteCipher : public Base {
 public:
  const CipherClass& Class() const final { return CipherClassOf<Derived>(); }
};

}  // namespace quillock
