// The authenticated container reader. The input is a container: its header
// is parsed and checked against a key derived once at start from a fixed
// password, and its payload is opened with that key. Random bytes never
// carry a valid tag, so two properties take the fuzzer past the checks: a
// header that parses seals and authenticates again, and the payload's bytes,
// sealed as a plaintext, open to the same bytes.
//
// With QUILLOCK_FUZZ_WRITE_SEEDS=<folder> the program writes containers made
// with the fixed key into that folder and ends: the seed corpus.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "aead/sealed_format.h"

namespace {

using namespace quillock;
using namespace quillock::aead;

// The lowest cost the format allows keeps the start quick.
const SecretKey& MasterKey() {
  static const SecretKey master = DeriveMaster("fuzz", Salt{}, KdfParams{8 * 1024, 1, 1});
  return master;
}

std::vector<std::uint8_t> Seal(const std::vector<std::uint8_t>& plain, unsigned chunkLog2) {
  Header header;
  header.kdf = KdfParams{8 * 1024, 1, 1};
  header.chunkLog2 = std::uint8_t(chunkLog2);
  header.nonce[0] = std::uint8_t(plain.size());
  const FileKeys keys = DeriveFileKeys(MasterKey(), header.nonce);
  const HeaderBytes headerBytes = SealHeader(header, keys.header);
  MemorySource source(plain.data(), plain.size());
  MemorySink sink;
  sink.bytes.assign(headerBytes.begin(), headerBytes.end());
  if (SealPayload(source, plain.size(), sink, keys.payload, chunkLog2) != PayloadStatus::Ok) std::abort();
  return sink.bytes;
}

void WriteSeeds(const std::string& folder) {
  const std::size_t sizes[] = {0, 1, 100, 4096, 5000};
  for (std::size_t size : sizes) {
    std::vector<std::uint8_t> plain(size);
    for (std::size_t i = 0; i < size; ++i) plain[i] = std::uint8_t(i * 7 + 3);
    const std::vector<std::uint8_t> sealed = Seal(plain, 12);
    std::ofstream out(folder + "/sealed-" + std::to_string(size), std::ios::binary);
    out.write(reinterpret_cast<const char*>(sealed.data()), std::streamsize(sealed.size()));
  }
}

PayloadStatus Open(const std::uint8_t* sealed, std::size_t size, const SecretKey& key, unsigned chunkLog2,
                   MemorySink& plain) {
  MemorySource source(sealed, size);
  return OpenPayload(source, size, plain, key, chunkLog2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("QUILLOCK_FUZZ_WRITE_SEEDS")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  MasterKey();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HasAuthenticatedMarker(data, size);
  HeaderFault fault = HeaderFault::None;
  const std::optional<Header> header = ParseHeader(data, size, fault);
  if (!header) {
    if (fault == HeaderFault::None || DescribeHeaderFault(fault).empty()) std::abort();
    return 0;
  }
  if (size < kHeaderSize) std::abort();

  const FileKeys keys = DeriveFileKeys(MasterKey(), header->nonce);
  HeaderBytes bytes;
  std::copy(data, data + kHeaderSize, bytes.begin());
  HeaderAuthentic(bytes, keys.header);
  if (!HeaderAuthentic(SealHeader(*header, keys.header), keys.header)) std::abort();

  const std::uint8_t* payload = data + kHeaderSize;
  const std::size_t payloadSize = size - kHeaderSize;
  MemorySink opened;
  const PayloadStatus status = Open(payload, payloadSize, keys.payload, header->chunkLog2, opened);
  // The payload key comes from the nonce alone, so a payload may open under
  // a header changed elsewhere: the reader checks the header first. What
  // opens has the size the payload stands for.
  if (status == PayloadStatus::Ok) {
    if (PlainSize(payloadSize, header->chunkLog2) != opened.bytes.size()) std::abort();
  } else if (status == PayloadStatus::WriteFailed || status == PayloadStatus::Cancelled) {
    std::abort();  // a memory sink takes everything and nothing cancels
  }

  // The payload's bytes as a plaintext: sealed and opened again, they come
  // back. The smallest chunks give inputs of a few KiB several of them.
  constexpr unsigned kSmallestChunkLog2 = 12;
  MemorySource plain(payload, payloadSize);
  MemorySink sealed;
  if (SealPayload(plain, payloadSize, sealed, keys.payload, kSmallestChunkLog2) != PayloadStatus::Ok) std::abort();
  if (sealed.bytes.size() != SealedSize(payloadSize, kSmallestChunkLog2)) std::abort();
  MemorySink roundTrip;
  if (Open(sealed.bytes.data(), sealed.bytes.size(), keys.payload, kSmallestChunkLog2, roundTrip) != PayloadStatus::Ok ||
      roundTrip.bytes != std::vector<std::uint8_t>(payload, payload + payloadSize)) {
    std::abort();
  }
  return 0;
}
