#pragma once
// MD5 as published in RFC 1321: the password digest of every container and
// the program password.

#include <array>
#include <cstdint>
#include <string_view>

#include "crypto/hash.h"

namespace quillock {

class Md5 final : public Hash {
 public:
  static constexpr int kLibraryId = 17;
  static constexpr std::string_view kAlgorithm = "MD5";
  static constexpr int kHashSize = 128;
  static bool RunSelfCheck();
  static const HashClass& Class_() { return HashClassOf<Md5>(); }

  Md5() = default;
  ~Md5() override;

  const HashClass* Class() const override { return &Class_(); }
  void BeginDigest() override;
  void FinishDigest(void* digest) override;
  void Wipe() override;
  void AddBytes(const void* data, std::size_t count) override;

 private:
  void Compress();

  std::array<std::uint32_t, 4> state_{};
  std::array<std::uint8_t, 64> block_{};
  std::uint32_t lengthLow_ = 0;   // bits, low half
  std::uint32_t lengthHigh_ = 0;  // bits, high half
  std::size_t index_ = 0;
};

}  // namespace quillock
