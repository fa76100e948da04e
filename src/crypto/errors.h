#pragma once
// The cipher library's exception classes. Their messages are fixed texts that
// callers and users see, so they live here as named constants.

#include <stdexcept>
#include <string>

namespace quillock {

inline constexpr const char* kInvalidKeySize = "Invalid key size";
inline constexpr const char* kDigestAllocationFailed =
    "Unable to allocate sufficient memory for hash digest";
inline constexpr const char* kCipherNotInitialized = "Cipher not initialized";
inline constexpr const char* kHashNotInitialized = "Hash not initialized";

class HashError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CipherError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BlockCipherError : public CipherError {
 public:
  using CipherError::CipherError;
};

}  // namespace quillock
