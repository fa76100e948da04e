#pragma once
// Reproducible random keys and data for tests: each test seeds its own
// generator, so a failure names the same bytes on every run.

#include <cstdint>
#include <random>
#include <vector>

#include "test_hex.h"

namespace quillock {

inline Bytes RandomBytes(std::mt19937& random, std::size_t count) {
  Bytes bytes(count);
  for (auto& b : bytes) b = std::uint8_t(random());
  return bytes;
}

}  // namespace quillock
