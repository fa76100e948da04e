#pragma once
// The header of an age file (c2sp.org/age): the version line, one or more
// recipient stanzas and the MAC line, read and written exactly as the
// format's grammar says. Reading refuses every departure from the grammar
// with age::Error (Problem::Malformed) and a reason. What a stanza's
// arguments and body must be for its type is its type's business
// (x25519.h, scrypt.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "age/line_source.h"
#include "age/primitives.h"
#include "age/secret.h"

namespace quillock::age {

inline constexpr std::string_view kVersionPrefix = "age-encryption.org/";
inline constexpr std::string_view kVersionLine = "age-encryption.org/v1";
// No header is larger: past this the reader stops rather than hold more.
inline constexpr std::size_t kMaxHeaderSize = std::size_t(1) << 20;
// Base64 characters in a full body line.
inline constexpr std::size_t kBodyColumns = 64;

// The stanza types the format names.
inline constexpr std::string_view kX25519Type = "X25519";
inline constexpr std::string_view kScryptType = "scrypt";

struct Stanza {
  std::vector<std::string> arguments;  // the first is the stanza's type
  std::vector<std::uint8_t> body;

  std::string_view Type() const { return arguments.front(); }
};

struct Header {
  std::vector<Stanza> stanzas;
  Mac mac{};
  // The header's text up to and including "---", over which the MAC runs.
  std::string macInput;
};

// Reads a v1 header from lines, which then stand at the payload's start.
// Raises age::Error: Problem::UnsupportedVersion for another version,
// Problem::Malformed for anything else the grammar or a known stanza type
// does not allow.
Header ReadHeader(LineSource& lines);

// The text the MAC runs over: version line, stanzas, "---".
std::string MacInput(const std::vector<Stanza>& stanzas);
// HMAC-SHA-256 under HKDF-SHA-256(file key, empty salt, "header").
Mac HeaderMac(const FileKey& fileKey, std::string_view macInput);
// The whole header: MacInput, a space, the MAC in base64, a line feed.
std::string WriteHeader(const std::vector<Stanza>& stanzas, const FileKey& fileKey);

// True when the header's MAC is that of the file key (compared in constant time).
bool HeaderAuthentic(const Header& header, const FileKey& fileKey);

}  // namespace quillock::age
