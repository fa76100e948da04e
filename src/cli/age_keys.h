#pragma once
// The keys of age files (c2sp.org/age) on the command line: recipients
// given or read from recipients files, identities read from identity files
// (one kept under a passphrase is opened first, as age's tools do), and
// the keygen command.

#include <string>
#include <vector>

#include "cli/options.h"

namespace quillock::cli {

// A key or a key file that cannot be used; the text says why, and never
// repeats a secret.
struct KeyError {
  std::string message;
};

// The recipients of an encryption ("age1..." each), those given first,
// checked. Raises KeyError.
std::vector<std::string> ReadRecipients(const Options& options);
// The identities of a decryption ("AGE-SECRET-KEY-1..." each), in the
// order of the files. Raises KeyError.
std::vector<std::string> ReadIdentities(const Options& options);

// keygen [-o FILE]: a new identity file, as age's key generator writes it
// (mode 0600, never over an existing file); keygen -y [FILE]: the
// recipient of each identity in an identity file (standard input without
// FILE).
int RunKeygen(const Options& options);

}  // namespace quillock::cli
