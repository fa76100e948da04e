#pragma once
// The encrypted container: "##$", two index digits, the 16-byte MD5 digest of
// the password, then the ciphertext, exactly as long as the plaintext.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "aead/sealed_format.h"

namespace quillock {

inline constexpr std::string_view kContainerMarker = "##$";
inline constexpr std::size_t kHeaderSize = 5;
inline constexpr std::size_t kDigestSize = 16;
inline constexpr std::size_t kContainerOverhead = kHeaderSize + kDigestSize;

using ContainerHeader = std::array<std::uint8_t, kHeaderSize>;
using PasswordDigest = std::array<std::uint8_t, kDigestSize>;

ContainerHeader MakeHeader(int algorithmIndex);
// The bytes start with "##$", as every container does (and any file may).
bool HasMarker(const std::uint8_t* bytes, std::size_t size);
// The first bytes of a file (up to the authenticated header's 96) are those
// of a real container: an age file's version line or armor (c2sp.org/age),
// an authenticated header that passes every check the
// password is not needed for, or "##$", two digits naming a legacy algorithm
// and at least the legacy header and digest. Encryption skips only these; a
// plain file that merely begins with "##$" is encrypted like any other.
bool IsContainerStart(const std::uint8_t* bytes, std::size_t size);
// The index the two digits give, when they are two decimal digits naming 0..12.
std::optional<int> ParseHeaderIndex(const ContainerHeader& header);
PasswordDigest DigestOfPassword(std::string_view password);
// Digests of a password made in this process so far: lets a test prove that
// a job that meets no legacy container never makes one.
std::uint64_t PasswordDigestCount();

// Where decryption writes: a final ".enc" (exactly, case-sensitive) becomes
// ".dec", any other name gets ".dec" appended.
std::filesystem::path DecryptedOutputPath(const std::filesystem::path& container);
// Where encryption writes before the source action: the name with ".enc" appended.
std::filesystem::path EncryptedOutputPath(const std::filesystem::path& source);

// What `quillock-cli info` and the browser pane learn from a file's start.
struct ContainerInfo {
  bool hasMarker = false;            // starts with "##$"
  bool isContainer = false;          // a real container's start (IsContainerStart)
  std::optional<int> algorithmIndex;
  std::uint64_t plaintextSize = 0;   // legacy: container size - 21
  // The authenticated format: its header's fields, or why they are refused.
  bool authenticated = false;
  std::optional<aead::Header> sealedHeader;
  aead::HeaderFault headerFault = aead::HeaderFault::None;
  bool sizeFits = true;  // the payload's size is one a plaintext gives
  bool age = false;      // an age file (c2sp.org/age), by its first line
};
// Raises std::system_error when the file cannot be read.
ContainerInfo ReadContainerInfo(const std::filesystem::path& path);
// The marker test of the browser pane: never fails outwards.
bool IsEncryptedFile(const std::filesystem::path& path);

}  // namespace quillock
