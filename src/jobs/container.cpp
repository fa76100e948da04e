/*
 * Tells containers by their first bytes, builds and parses the legacy header, digests passwords
 * for it and derives the output names. The authenticated marker is tested ahead of the legacy
 * digits, because both formats begin with the legacy marker. ReadContainerInfo reads one header's
 * worth of bytes, runs these tests on it and fills in the fields of the format it finds.
 * IsEncryptedFile reduces that to a yes or no.
 */
#include "jobs/container.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <string>

#include "crypto/md5.h"
#include "jobs/algorithms.h"
#include "platform/file.h"
#include "platform/filesystem.h"

namespace quillock {

// The index is not checked here, so the caller must pass a legacy one: 12 gives '1' and '2', but
// 100 would give a character past '9'.
ContainerHeader MakeHeader(int algorithmIndex) {
  // Two decimal digits with a leading zero: "00" to "12".
  return ContainerHeader{'#', '#', '$', std::uint8_t('0' + algorithmIndex / 10),
                         std::uint8_t('0' + algorithmIndex % 10)};
}

bool HasMarker(const std::uint8_t* bytes, std::size_t size) {
  // The size comes first, so memcmp does not read past a shorter buffer.
  return size >= kContainerMarker.size() &&
         std::memcmp(bytes, kContainerMarker.data(), kContainerMarker.size()) == 0;
}

bool IsContainerStart(const std::uint8_t* bytes, std::size_t size) {
  if (aead::HasAuthenticatedMarker(bytes, size)) {
    // A build without the format cannot check the fields: the marker and a
    // whole header are all it can go by.
    if (!aead::InThisBuild()) return size >= aead::kHeaderSize;
    // ParseHeader needs somewhere to put its reason, which is of no use here; ReadContainerInfo
    // keeps it.
    aead::HeaderFault fault;
    return aead::ParseHeader(bytes, size, fault).has_value();
  }
  // The least is 5 header bytes and 16 digest bytes, so 21 bytes pass: the container of an empty
  // file.
  if (!HasMarker(bytes, size) || size < kContainerOverhead) return false;
  ContainerHeader header{};
  std::copy_n(bytes, header.size(), header.begin());
  return ParseHeaderIndex(header).has_value();
}

std::optional<int> ParseHeaderIndex(const ContainerHeader& header) {
  const auto tens = header[3], ones = header[4];
  // Both characters must be digits before the arithmetic means anything. Then "07" gives 7, while
  // "13" is refused because it is not a legacy index.
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return std::nullopt;
  const int index = (tens - '0') * 10 + (ones - '0');
  if (!IsLegacyIndex(index)) return std::nullopt;
  return index;
}

namespace {
// Relaxed order is enough, since the counter is only a tally and no other data is published
// through it.
std::atomic<std::uint64_t> passwordDigests{0};
}  // namespace

std::uint64_t PasswordDigestCount() { return passwordDigests.load(std::memory_order_relaxed); }

PasswordDigest DigestOfPassword(std::string_view password) {
  passwordDigests.fetch_add(1, std::memory_order_relaxed);
  PasswordDigest digest{};
  Md5 md5;
  md5.BeginDigest();
  md5.AddText(password);
  md5.FinishDigest(digest.data());
  // The hash state comes from the password, so it is cleared before the object goes away.
  md5.Wipe();
  return digest;
}

// Names are built with path operations, never through a narrow string: on
// Windows that would pass through the ANSI code page and garble the name.
std::filesystem::path DecryptedOutputPath(const std::filesystem::path& container) {
  // The extension is the text from the name's last dot, so ".enc" alone is one too.
  const auto name = container.filename().native();
  // In the path's native character type, so the comparison needs no conversion.
  const auto enc = std::filesystem::path(".enc").native();
  // The size test guards the subtraction, which would wrap for a name shorter than four
  // characters.
  const bool encExtension = name.size() >= enc.size() && name.compare(name.size() - enc.size(), enc.size(), enc) == 0;
  std::filesystem::path output =
      encExtension ? container.parent_path() / name.substr(0, name.size() - enc.size()) : container;
  output += ".dec";
  return output;
}

std::filesystem::path EncryptedOutputPath(const std::filesystem::path& source) {
  // Appended instead of replacing the extension, so "a.txt" gives "a.txt.enc" and decryption can
  // recover the full name.
  std::filesystem::path output = source;
  output += ".enc";
  return output;
}

ContainerInfo ReadContainerInfo(const std::filesystem::path& path) {
  ContainerInfo info;
  std::error_code error;
  auto file = platform::File::Open(path, platform::Access::Read, platform::Share::All,
                                   platform::Disposition::OpenExisting, error);
  if (!file) throw std::system_error(error, path.string());
  aead::HeaderBytes start{};
  // A file shorter than the header gives a smaller n, and the tests below are passed n so that
  // they do not take the zero fill for file content.
  const std::size_t n = file->Read(start.data(), start.size());
  info.hasMarker = HasMarker(start.data(), n);
  info.isContainer = IsContainerStart(start.data(), n);
  if (!info.hasMarker) return info;
  const std::uint64_t size = file->Size();
  info.authenticated = aead::HasAuthenticatedMarker(start.data(), n);
  if (info.authenticated) {
    info.algorithmIndex = kAuthenticatedIndex;
    if (!aead::InThisBuild()) return info;  // its fault text says so
    info.sealedHeader = aead::ParseHeader(start.data(), n, info.headerFault);
    if (info.sealedHeader) {
      // No value means that no plaintext gives a payload of this size; then sizeFits is false and
      // the size is shown as 0.
      const auto plain = aead::PlainSize(size - aead::kHeaderSize, info.sealedHeader->chunkLog2);
      info.sizeFits = plain.has_value();
      info.plaintextSize = plain.value_or(0);
    }
    return info;
  }
  ContainerHeader header{};
  // Copies at most what was read. With fewer than five bytes the index stays empty.
  std::copy_n(start.begin(), std::min(n, header.size()), header.begin());
  if (n >= header.size()) info.algorithmIndex = ParseHeaderIndex(header);
  // The comparison keeps the unsigned subtraction from wrapping: 1021 bytes give 1000, and 21 or
  // fewer give 0.
  info.plaintextSize = size > kContainerOverhead ? size - kContainerOverhead : 0;
  return info;
}

bool IsEncryptedFile(const std::filesystem::path& path) {
  try {
    if (!platform::FileExists(path)) return false;
    return ReadContainerInfo(path).isContainer;
  } catch (...) {
    // A file that cannot be opened or read counts as not encrypted, whatever was thrown.
    return false;
  }
}

}  // namespace quillock
