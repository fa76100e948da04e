#pragma once
// The same ciphers from the established libraries, each wrapped as a
// function that transforms one buffer in place, as the benchmark drives ours.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillock::bench {

enum class Direction { Encrypt, Decrypt };

// Transforms count bytes in place; state (chaining value, key stream,
// running digest) carries from one call to the next.
using BufferStep = std::function<void(std::uint8_t* data, std::size_t count)>;

struct PeerStep {
  std::string library;  // "Crypto++", "Botan", "OpenSSL"
  BufferStep step;
};

// Which peers a row of the table is measured against.
struct PeerNames {
  const char* cryptopp = nullptr;  // a name understood by MakeCryptoppStep
  const char* botan = nullptr;     // a Botan name ("Blowfish", "RC4", "MD5")
  const char* openssl = nullptr;   // an OpenSSL cipher or digest name
};

// Every peer available for the names in this build, keyed with key (16 bytes)
// and iv (one block), in CBC for block ciphers. Missing algorithms are left out.
std::vector<PeerStep> MakePeerSteps(const PeerNames& names, Direction direction,
                                    const std::uint8_t* key, const std::uint8_t* iv);

}  // namespace quillock::bench
