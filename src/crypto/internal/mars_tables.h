#pragma once
// MARS's one S-box of 512 words.

#include <cstdint>

namespace quillock {

extern const std::uint32_t kMarsSBox[512];

}  // namespace quillock
