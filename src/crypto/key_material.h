#pragma once
// Key material: arrays that fill themselves when made, and wipe themselves
// when destroyed and whenever the cipher holding them is wiped.
//
// A cipher declares each schedule as a KeyArray bound to the KeyMaterial list
// its base class keeps; the base's Wipe then erases every one of them, so no
// cipher writes wipe code of its own. A KeyArray made without a list (a
// temporary inside a key schedule) is wiped when it goes out of scope.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/secure_wipe.h"

namespace quillock {

class KeyLink;

// The arrays of one cipher, in a list threaded through the arrays themselves.
class KeyMaterial {
 public:
  KeyMaterial() = default;
  KeyMaterial(const KeyMaterial&) = delete;
  KeyMaterial& operator=(const KeyMaterial&) = delete;

  void Wipe();

 private:
  friend class KeyLink;
  KeyLink* first_ = nullptr;
};

// What binds one array to its list: where the bytes are, and what they hold
// when they hold no key. It fills the bytes when made and when destroyed.
class KeyLink {
 public:
  KeyLink(KeyMaterial* list, void* data, std::size_t size, std::uint8_t fill)
      : list_(list), data_(data), size_(size), fill_(fill) {
    Wipe();
    if (list_) {
      next_ = list_->first_;
      list_->first_ = this;
    }
  }
  KeyLink(const KeyLink&) = delete;
  KeyLink& operator=(const KeyLink&) = delete;

  ~KeyLink() {
    Wipe();
    if (!list_) return;
    for (KeyLink** link = &list_->first_; *link; link = &(*link)->next_) {
      if (*link == this) {
        *link = next_;
        break;
      }
    }
  }

  void Wipe() { SecureFill(data_, size_, fill_); }

 private:
  friend class KeyMaterial;
  KeyMaterial* list_;
  KeyLink* next_ = nullptr;
  void* data_;
  std::size_t size_;
  std::uint8_t fill_;
};

inline void KeyMaterial::Wipe() {
  for (KeyLink* a = first_; a; a = a->next_) a->Wipe();
}

// An array of key material (T is an array type, e.g. std::uint32_t[4][256])
// that holds Fill bytes whenever it holds no key.
template <class T, std::uint8_t Fill = 0>
class KeyArray {
  static_assert(std::is_array_v<T> && std::is_trivially_copyable_v<T>);

 public:
  using Element = std::remove_extent_t<T>;
  static constexpr std::size_t kBytes = sizeof(T);

  explicit KeyArray(KeyMaterial& list) : link_(&list, value_, sizeof(T), Fill) {}
  KeyArray() : link_(nullptr, value_, sizeof(T), Fill) {}

  void Wipe() { link_.Wipe(); }

  Element& operator[](std::size_t i) { return value_[i]; }
  const Element& operator[](std::size_t i) const { return value_[i]; }

  // The whole array, for code that takes it as one.
  T& Get() { return value_; }
  const T& Get() const { return value_; }
  Element* data() { return value_; }
  const Element* data() const { return value_; }
  Element* begin() { return value_; }
  Element* end() { return value_ + std::extent_v<T>; }
  const Element* begin() const { return value_; }
  const Element* end() const { return value_ + std::extent_v<T>; }

 private:
  // The bytes first, the link after them: the tables sit where the cipher
  // declares them (alignas on the member aligns them), as without the link.
  T value_;
  KeyLink link_;
};

}  // namespace quillock
