#pragma once
// Names the engines of the ciphers that have several, in parameterised test
// names and failure messages.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "crypto/blowfish.h"
#include "crypto/rijndael.h"
#include "crypto/serpent.h"

namespace quillock {

inline void PrintTo(RijndaelEngine engine, std::ostream* os) {
  switch (engine) {
    case RijndaelEngine::Tables: *os << "Tables"; break;
    case RijndaelEngine::AesNi: *os << "AesNi"; break;
    case RijndaelEngine::Vaes: *os << "Vaes"; break;
  }
}

inline void PrintTo(SerpentEngine engine, std::ostream* os) {
  switch (engine) {
    case SerpentEngine::Scalar: *os << "Scalar"; break;
    case SerpentEngine::Sse2: *os << "Sse2"; break;
    case SerpentEngine::Avx2: *os << "Avx2"; break;
  }
}

inline void PrintTo(BlowfishEngine engine, std::ostream* os) {
  switch (engine) {
    case BlowfishEngine::Portable: *os << "Portable"; break;
    case BlowfishEngine::Bmi1: *os << "Bmi1"; break;
  }
}

// Test names from the engine names, for any of the engine kinds above.
inline constexpr struct {
  template <class Engine>
  std::string operator()(const testing::TestParamInfo<Engine>& info) const {
    return testing::PrintToString(info.param);
  }
} EngineName{};

}  // namespace quillock
