#pragma once
// Whole age files in memory, sealed and opened through the layer as a
// program would, and the keys the tests share.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "age/age_file.h"
#include "age/key_files.h"
#include "base/byte_stream.h"

namespace quillock::age::testing {

using Bytes = std::vector<std::uint8_t>;

// Cheap enough for many round trips; the default is tested on its own.
inline constexpr int kQuickWorkFactor = 10;
inline constexpr char kPassphrase[] = "pässphrase \xF0\x9F\x94\x91 for age";  // UTF-8, beyond ASCII

// The key pair of the format's own text: 32 bytes of 0x42.
inline constexpr char kExampleIdentity[] = "AGE-SECRET-KEY-1GFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPQ4EGAEX";
inline constexpr char kExampleRecipient[] = "age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj";

inline X25519Identity ExampleIdentity() { return X25519Identity::Parse(kExampleIdentity); }

// Plaintext that differs from chunk to chunk, so that a reordering shows.
inline Bytes PatternBytes(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * 31 + (i >> 16) * 7 + 5);
  return bytes;
}

inline std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes SealBytes(const Bytes& plain, const Recipients& recipients, Encoding encoding = Encoding::Binary) {
  MemorySource source(plain.data(), plain.size());
  MemorySink sink;
  const PayloadStatus status = SealFile(source, sink, recipients, encoding, {}, plain.size());
  if (status != PayloadStatus::Ok) throw std::runtime_error("sealing failed");
  return sink.bytes;
}

// How opening a file ended: opened, refused while reading the header or
// unwrapping the key (with the problem and reason), or a payload status.
struct Opened {
  bool refused = false;
  Problem problem = Problem::Malformed;
  std::string reason;
  PayloadStatus status = PayloadStatus::Ok;
  Bytes plain;  // what reached the output, verified or not

  bool ok() const { return !refused && status == PayloadStatus::Ok; }
};

using Unwrapper = std::function<FileKey(FileReader&)>;

inline Opened OpenBytes(const Bytes& file, const Unwrapper& unwrap) {
  Opened opened;
  MemorySource source(file.data(), file.size());
  try {
    FileReader reader(source);
    const FileKey key = unwrap(reader);
    MemorySink sink;
    opened.status = reader.OpenPayload(sink, key);
    opened.plain = std::move(sink.bytes);
  } catch (const Error& error) {
    opened.refused = true;
    opened.problem = error.problem();
    opened.reason = error.what();
  }
  return opened;
}

inline Unwrapper WithIdentities(std::vector<X25519Identity> identities) {
  return [identities = std::move(identities)](FileReader& reader) { return reader.Unwrap(identities); };
}

inline Unwrapper WithPassphrase(std::string passphrase = kPassphrase) {
  return [passphrase = std::move(passphrase)](FileReader& reader) { return reader.Unwrap(passphrase); };
}

// Returns once no scrypt run of this process is under way, those left to
// finish unseen included: a test that counts runs starts from none, and a
// run that outlived its owner has ended before the test is over, so that a
// sanitizer sees whatever it touched. A run ends within seconds; one that
// never does is the test's timeout.
inline void WaitForScryptRunsToEnd() {
  while (ScryptRunsUnderway() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace quillock::age::testing
