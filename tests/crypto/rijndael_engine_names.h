#pragma once
// Names the Rijndael engines in parameterised test names and failure messages.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "crypto/rijndael.h"

namespace quillock {

inline void PrintTo(RijndaelEngine engine, std::ostream* os) {
  switch (engine) {
    case RijndaelEngine::Tables: *os << "Tables"; break;
    case RijndaelEngine::AesNi: *os << "AesNi"; break;
    case RijndaelEngine::Vaes: *os << "Vaes"; break;
  }
}

inline std::string EngineName(const testing::TestParamInfo<RijndaelEngine>& info) {
  return testing::PrintToString(info.param);
}

}  // namespace quillock
