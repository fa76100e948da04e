#pragma once
// The four S-boxes CAST-256 shares with CAST-128.

#include <cstdint>

namespace quillock {

extern const std::uint32_t kCastS1[256];
extern const std::uint32_t kCastS2[256];
extern const std::uint32_t kCastS3[256];
extern const std::uint32_t kCastS4[256];

}  // namespace quillock
