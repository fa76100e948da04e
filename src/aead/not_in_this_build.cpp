// The authenticated format in a build configured without libsodium and
// OpenSSL (QUILLOCK_AUTHENTICATED_FORMAT=OFF, for a system that has no build
// of them). Legacy containers work as always; an authenticated one is
// recognised by its marker and named, and every step that needs the
// primitives says the format is not in this build rather than doing
// anything else.

#include <cstring>
#include <stdexcept>

#include "aead/sealed_format.h"
#include "base/secure_wipe.h"

namespace quillock::aead {
namespace {

[[noreturn]] void NotInThisBuild() {
  throw std::runtime_error("the authenticated format is not in this build of Quillock");
}

}  // namespace

bool InThisBuild() { return false; }

bool HasAuthenticatedMarker(const std::uint8_t* bytes, std::size_t size) {
  return size >= 5 && std::memcmp(bytes, "##$QA", 5) == 0;
}

std::string_view DescribeHeaderFault(HeaderFault) { return "the authenticated format is not in this build"; }

std::optional<Header> ParseHeader(const std::uint8_t*, std::size_t, HeaderFault&) { NotInThisBuild(); }

SecretKey::SecretKey() : bytes_(new std::uint8_t[kKeySize]()) {}
SecretKey::~SecretKey() {
  SecureFill(bytes_, kKeySize, 0);
  delete[] bytes_;
}
SecretKey::SecretKey(const SecretKey& other) : SecretKey() { std::memcpy(bytes_, other.bytes_, kKeySize); }
SecretKey& SecretKey::operator=(const SecretKey& other) {
  std::memcpy(bytes_, other.bytes_, kKeySize);
  return *this;
}

SecretKey DeriveMaster(std::string_view, const Salt&, const KdfParams&) { NotInThisBuild(); }
std::uint64_t DerivationCount() { return 0; }
FileKeys DeriveFileKeys(const SecretKey&, const FileNonce&) { NotInThisBuild(); }
HeaderBytes SealHeader(const Header&, const SecretKey&) { NotInThisBuild(); }
bool HeaderAuthentic(const HeaderBytes&, const SecretKey&) { NotInThisBuild(); }
Salt RandomSalt() { NotInThisBuild(); }
FileNonce RandomNonce() { NotInThisBuild(); }

PayloadStatus SealPayload(ByteSource&, std::optional<std::uint64_t>, ByteSink&, const SecretKey&, unsigned, const ChunkProgress&) {
  NotInThisBuild();
}
PayloadStatus OpenPayload(ByteSource&, std::optional<std::uint64_t>, ByteSink&, const SecretKey&, unsigned, const ChunkProgress&) {
  NotInThisBuild();
}

}  // namespace quillock::aead
