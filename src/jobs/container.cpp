#include "jobs/container.h"

#include <cstring>
#include <string>

#include "crypto/md5.h"
#include "jobs/algorithms.h"
#include "platform/file.h"
#include "platform/filesystem.h"

namespace quillock {

ContainerHeader MakeHeader(int algorithmIndex) {
  std::string digits = std::to_string(algorithmIndex);
  if (digits.size() == 1) digits.insert(0, "0");
  ContainerHeader header{'#', '#', '$', std::uint8_t(digits[0]), std::uint8_t(digits[1])};
  return header;
}

bool HasMarker(const std::uint8_t* bytes, std::size_t size) {
  return size >= kContainerMarker.size() &&
         std::memcmp(bytes, kContainerMarker.data(), kContainerMarker.size()) == 0;
}

std::optional<int> ParseHeaderIndex(const ContainerHeader& header) {
  const auto tens = header[3], ones = header[4];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return std::nullopt;
  const int index = (tens - '0') * 10 + (ones - '0');
  if (index >= kAlgorithmCount) return std::nullopt;
  return index;
}

PasswordDigest DigestOfPassword(std::string_view password) {
  PasswordDigest digest{};
  TMD5 md5;
  md5.BeginDigest();
  md5.AddText(password);
  md5.FinishDigest(digest.data());
  md5.Wipe();
  return digest;
}

std::filesystem::path DecryptedOutputPath(const std::filesystem::path& container) {
  const std::string name = container.filename().string();
  const auto dot = name.rfind('.');
  const bool encExtension = dot != std::string::npos && name.compare(dot, std::string::npos, ".enc") == 0;
  const std::string output = encExtension ? name.substr(0, name.size() - 4) + ".dec" : name + ".dec";
  return container.parent_path() / output;
}

std::filesystem::path EncryptedOutputPath(const std::filesystem::path& source) {
  return source.parent_path() / (source.filename().string() + ".enc");
}

ContainerInfo ReadContainerInfo(const std::filesystem::path& path) {
  ContainerInfo info;
  std::error_code error;
  auto file = platform::File::Open(path, platform::Access::Read, platform::Share::All,
                                   platform::Disposition::OpenExisting, error);
  if (!file) return info;
  ContainerHeader header{};
  const std::size_t n = file->Read(header.data(), header.size());
  info.isContainer = HasMarker(header.data(), n);
  if (!info.isContainer) return info;
  if (n == header.size()) info.algorithmIndex = ParseHeaderIndex(header);
  const std::uint64_t size = file->Size();
  info.plaintextSize = size > kContainerOverhead ? size - kContainerOverhead : 0;
  return info;
}

bool IsEncryptedFile(const std::filesystem::path& path) {
  try {
    if (!platform::FileExists(path)) return false;
    return ReadContainerInfo(path).isContainer;
  } catch (...) {
    return false;
  }
}

}  // namespace quillock
