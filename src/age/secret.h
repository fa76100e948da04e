#pragma once
// Fixed-size key material that is wiped wherever a copy of it ends.

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/secure_wipe.h"

namespace quillock::age {

template <std::size_t N>
class Secret {
 public:
  Secret() = default;
  ~Secret() { SecureFill(bytes_, 0); }
  Secret(const Secret&) = default;
  Secret& operator=(const Secret&) = default;

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  static constexpr std::size_t size() { return N; }

 private:
  std::array<std::uint8_t, N> bytes_{};
};

// The 128-bit key a file's payload and header MAC come from: fresh from the
// system's generator for every file, wrapped in each stanza of its header.
inline constexpr std::size_t kFileKeySize = 16;
using FileKey = Secret<kFileKeySize>;

}  // namespace quillock::age
