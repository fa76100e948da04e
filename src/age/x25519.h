#pragma once
// The X25519 recipient type of the age format (c2sp.org/age): recipients
// ("age1...") and identities ("AGE-SECRET-KEY-1..."), in Bech32, and the
// stanza that wraps a file key from one to the other.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "age/header.h"
#include "age/primitives.h"
#include "age/secret.h"

namespace quillock::age {

inline constexpr std::string_view kRecipientPrefix = "age";
inline constexpr std::string_view kIdentityPrefix = "AGE-SECRET-KEY-";

class X25519Recipient {
 public:
  explicit X25519Recipient(const std::array<std::uint8_t, kKeySize>& point) : point_(point) {}
  // Reads "age1..."; raises age::Error for anything else, naming the kind of
  // key where it knows it (post-quantum, hardware, plugin, SSH).
  static X25519Recipient Parse(std::string_view text);

  std::string Encode() const;
  const std::array<std::uint8_t, kKeySize>& Point() const { return point_; }
  // A stanza that wraps fileKey for this recipient, with a fresh ephemeral secret.
  Stanza Wrap(const FileKey& fileKey) const;

  friend bool operator==(const X25519Recipient&, const X25519Recipient&) = default;

 private:
  std::array<std::uint8_t, kKeySize> point_;
};

class X25519Identity {
 public:
  explicit X25519Identity(const Key& secret);
  // 32 bytes from the system's generator.
  static X25519Identity Generate();
  // Reads "AGE-SECRET-KEY-1..." (either case); raises age::Error for
  // anything else. The reason never repeats the text: it may be a secret.
  static X25519Identity Parse(std::string_view text);

  std::string Encode() const;  // in upper case, as identity files hold it
  const X25519Recipient& Recipient() const { return recipient_; }
  const Key& SecretBytes() const { return secret_; }

  // The file key from an X25519 stanza addressed to this identity, or
  // nullopt when the stanza is for someone else (its body does not open).
  // The stanza's shape must have been checked (CheckX25519Stanza). Raises
  // age::Error when the shared secret is all zero bytes.
  std::optional<FileKey> Unwrap(const Stanza& stanza) const;

 private:
  Key secret_;
  X25519Recipient recipient_;
};

// Raises age::Error unless an X25519 stanza has the shape the format asks
// for: two arguments, the second the canonical base64 of 32 bytes, and a
// body of exactly 32 bytes (checked before any decryption is tried).
void CheckX25519Stanza(const Stanza& stanza);

}  // namespace quillock::age
