#pragma once
// Building and reading whole authenticated containers in memory, as a
// program would: header, keys, payload. The key derivation runs at the
// format's cheapest setting so that the tests stay quick.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "aead/sealed_format.h"
#include "base/byte_stream.h"

namespace quillock::aead::testing {

using Bytes = std::vector<std::uint8_t>;

inline constexpr KdfParams kCheapest{8 * 1024, 1, 1};
inline constexpr char kPassword[] = "pässwort \xF0\x9F\x94\x91 quillock";  // UTF-8, beyond ASCII

// The fixed salt and nonce a known-answer container is built from.
inline Header FixedHeader(unsigned chunkLog2) {
  Header header;
  header.kdf = kCheapest;
  header.chunkLog2 = std::uint8_t(chunkLog2);
  for (std::uint8_t i = 0; i < 16; ++i) {
    header.salt[i] = i;
    header.nonce[i] = std::uint8_t(0xA0 + i);
  }
  return header;
}

// Plaintext that differs from chunk to chunk, so a reordering shows.
inline Bytes PatternBytes(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * 31 + (i >> 12) * 7 + 5);
  return bytes;
}

inline Bytes SealContainer(const Bytes& plain, const Header& header, std::string_view password) {
  const SecretKey master = DeriveMaster(password, header.salt, header.kdf);
  const FileKeys keys = DeriveFileKeys(master, header.nonce);
  const HeaderBytes head = SealHeader(header, keys.header);
  MemorySource source(plain.data(), plain.size());
  MemorySink sink;
  sink.bytes.assign(head.begin(), head.end());
  if (SealPayload(source, plain.size(), sink, keys.payload, header.chunkLog2) != PayloadStatus::Ok)
    throw std::runtime_error("sealing failed");
  return sink.bytes;
}

enum class Outcome { Opened, HeaderRefused, NotAuthentic, Damaged, OtherFailure };

struct Opened {
  Outcome outcome;
  Bytes plain;  // what reached the output, verified or not
};

// Reads a container the way a decryption job does: refuse the header's
// fields, then check its HMAC, then open the payload.
inline Opened OpenContainer(const Bytes& container, std::string_view password) {
  HeaderFault fault;
  const auto header = ParseHeader(container.data(), container.size(), fault);
  if (!header) return {Outcome::HeaderRefused, {}};
  HeaderBytes head;
  std::copy_n(container.begin(), kHeaderSize, head.begin());
  const SecretKey master = DeriveMaster(password, header->salt, header->kdf);
  const FileKeys keys = DeriveFileKeys(master, header->nonce);
  if (!HeaderAuthentic(head, keys.header)) return {Outcome::NotAuthentic, {}};
  MemorySource source(container.data() + kHeaderSize, container.size() - kHeaderSize);
  MemorySink sink;
  const PayloadStatus status =
      OpenPayload(source, container.size() - kHeaderSize, sink, keys.payload, header->chunkLog2);
  const Outcome outcome = status == PayloadStatus::Ok        ? Outcome::Opened
                          : status == PayloadStatus::Damaged ? Outcome::Damaged
                                                             : Outcome::OtherFailure;
  return {outcome, std::move(sink.bytes)};
}

}  // namespace quillock::aead::testing
