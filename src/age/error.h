#pragma once
// What the age layer refuses, and why. See age_file.h for the layer's rule.

#include <stdexcept>
#include <string>

namespace quillock::age {

// The kind of refusal, so that a caller can tell a wrong key from a damaged
// or foreign file without reading the text.
enum class Problem {
  Malformed,           // the header, a stanza, a key, a key file or the armor breaks the format's rules
  UnsupportedVersion,  // a version line other than v1
  PostQuantum,         // a post-quantum stanza, identity or recipient
  Unsupported,         // a key or recipient of a kind this build does not read (plugins, hardware keys, SSH)
  NoIdentityMatches,   // none of the identities given opens any stanza
  WrongPassphrase,     // the passphrase does not open the scrypt stanza
  WorkFactorTooHigh,   // the scrypt stanza asks for more work than the limit allows
  WrongKind,           // identities offered for a passphrase file, or a passphrase for one to keys
  HeaderChanged,       // the file key opened, but the header's MAC does not match
};

// A refusal with a short English reason in lower case ("the header's MAC
// line is not canonical base64"), ready to follow a file's name in a log.
// The reason never holds secret material.
class Error : public std::runtime_error {
 public:
  Error(Problem problem, const std::string& reason) : std::runtime_error(reason), problem_(problem) {}
  Problem problem() const { return problem_; }

 private:
  Problem problem_;
};

[[noreturn]] inline void Refuse(const std::string& reason) { throw Error(Problem::Malformed, reason); }

}  // namespace quillock::age
