#pragma once
// The hash family: Hash and the class-level description every hash class has.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace quillock {

class Hash;

// What a hash class answers without an instance: a class reference.
struct HashClass {
  int Id;  // the hash's library identifier (its kLibraryId)
  std::string_view Algorithm;
  int HashSize;  // bits
  bool (*RunSelfCheck)();
  std::unique_ptr<Hash> (*Create)();
};

template <class T>
const HashClass& HashClassOf() {
  static const HashClass info{T::kLibraryId, T::kAlgorithm, T::kHashSize, &T::RunSelfCheck,
                              []() -> std::unique_ptr<Hash> { return std::make_unique<T>(); }};
  return info;
}

class Hash {
 public:
  Hash() = default;
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  // A derived hash wipes itself in its own destructor, while its state still exists.
  virtual ~Hash() = default;

  // The base answers -1 / "" / -1 / false, as a hash class that describes nothing.
  virtual const HashClass* Class() const { return nullptr; }
  int Id() const { return Class() ? Class()->Id : -1; }
  std::string_view Algorithm() const { return Class() ? Class()->Algorithm : std::string_view(); }
  int HashSize() const { return Class() ? Class()->HashSize : -1; }

  // Every hash supplies all four: a hash that left one out would compile and
  // quietly digest nothing.
  virtual void BeginDigest() = 0;
  virtual void FinishDigest(void* digest) = 0;
  virtual void Wipe() = 0;
  virtual void AddBytes(const void* data, std::size_t count) = 0;

  // Adds the 8-bit form of a text (see codepage.h); an empty text adds nothing.
  void AddText(std::string_view text);

  bool Initialized() const { return initialized_; }

 protected:
  bool initialized_ = false;
};

}  // namespace quillock
