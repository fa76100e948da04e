#pragma once
// Identity files and recipients files as age's tools read and write them:
// one key a line, with lines that start with "#" and blank lines ignored,
// and the identity file age's key generator writes.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "age/x25519.h"

namespace quillock::age {

// The identities of an identity file. Raises age::Error for a line that is
// no identity this build reads, naming the line by its number only (its
// text may be a secret); a file without any identity is refused too.
std::vector<X25519Identity> ParseIdentityFile(std::string_view text);

// The recipients of a recipients file; raises age::Error for a line that is
// no recipient this build writes to, or a file without any.
std::vector<X25519Recipient> ParseRecipientsFile(std::string_view text);

// An identity file as age's key generator writes it: "# created:" with the
// local time in RFC 3339, "# public key:" with the recipient, then the
// identity. Who may read the file is the caller's business.
std::string IdentityFileText(const X25519Identity& identity, std::chrono::system_clock::time_point created);

// RFC 3339 in the local time zone to the second, "Z" for UTC:
// "2024-05-03T10:19:05+02:00".
std::string LocalTimeRfc3339(std::chrono::system_clock::time_point time);

}  // namespace quillock::age
