#pragma once
// Filling key material in a way the optimiser may not drop as a dead store.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillock {

inline void SecureFill(void* data, std::size_t size, std::uint8_t value) {
  std::memset(data, value, size);
  // The empty asm with a memory clobber tells the compiler the bytes are read.
  asm volatile("" : : "r"(data) : "memory");
}

template <class T>
inline void SecureFill(T& object, std::uint8_t value) {
  SecureFill(&object, sizeof(object), value);
}

}  // namespace quillock
