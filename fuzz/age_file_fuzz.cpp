// The age file reader. The input is an age file, binary or armored: its
// header is read, and opened with the format's example identity, and its
// payload then. A header that reads writes back to the very bytes it was
// read from (the grammar allows one way to write each), refusals are
// age::Error and nothing else, and what opens is whole.
//
// With QUILLOCK_FUZZ_WRITE_SEEDS=<folder> the program writes files sealed to
// the example identity into that folder and ends: the seed corpus.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "age/age_file.h"

namespace {

using namespace quillock;
using namespace quillock::age;

const X25519Identity& Example() {
  static const X25519Identity identity =
      X25519Identity::Parse("AGE-SECRET-KEY-1GFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPQ4EGAEX");
  return identity;
}

void WriteSeeds(const std::string& folder) {
  const Recipients recipients = Recipients::Keys({Example().Recipient()});
  const Recipients passphrase = Recipients::Passphrase("fuzz", 1);
  int n = 0;
  for (const std::size_t size : {0, 1, 100, 70000}) {
    std::vector<std::uint8_t> plain(size);
    for (std::size_t i = 0; i < size; ++i) plain[i] = std::uint8_t(i * 7 + 3);
    for (const Encoding encoding : {Encoding::Binary, Encoding::Armored})
      for (const Recipients* to : {&recipients, &passphrase}) {
        MemorySource source(plain.data(), plain.size());
        MemorySink sink;
        if (SealFile(source, sink, *to, encoding) != PayloadStatus::Ok) std::abort();
        std::ofstream out(folder + "/age-" + std::to_string(n++), std::ios::binary);
        out.write(reinterpret_cast<const char*>(sink.bytes.data()), std::streamsize(sink.bytes.size()));
      }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("QUILLOCK_FUZZ_WRITE_SEEDS")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  Example();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Recognise(data, size);
  MemorySource source(data, size);
  try {
    FileReader reader(source);
    if (MacInput(reader.header().stanzas) != reader.header().macInput) std::abort();
    // The seeds' passphrase files have work factor 1; anything above 2 is
    // refused before it costs the fuzzer time.
    const FileKey key = reader.Needs() == Need::Passphrase ? reader.Unwrap("fuzz", 2) : reader.Unwrap({Example()});
    MemorySink plain;
    const PayloadStatus status = reader.OpenPayload(plain, key);
    if (status != PayloadStatus::Ok && status != PayloadStatus::Damaged) std::abort();
    if (status == PayloadStatus::Ok && reader.encoding() == Encoding::Binary &&
        PayloadSizeFor(plain.bytes.size()) != size - reader.HeaderSize())
      std::abort();
  } catch (const Error&) {
    // a refusal, with its reason: what the reader is for
  }
  return 0;
}
