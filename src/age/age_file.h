#pragma once
// age files (c2sp.org/age): a header that wraps a fresh 128-bit file key
// for each recipient (an X25519 public key, "age1...") or for a passphrase
// (scrypt), then the payload in 64 KiB ChaCha20-Poly1305 chunks; binary or
// in ASCII armor. Read and written exactly as the format says, so that any
// age tool opens what this writes and the other way round. The primitives
// come from libsodium and OpenSSL's libcrypto.
//
// The layer's rule for errors: what it refuses in what it reads (a file, a
// key, a key file) raises age::Error (error.h), derived from
// std::runtime_error, with a short English reason and a Problem that tells
// the kind of refusal (a wrong key from a damaged file). A payload run
// returns a PayloadStatus instead, the values the authenticated format's
// payload returns, since damage there is found chunk by chunk while output
// is being written. Failures of the system underneath (memory, the
// libraries) raise std::runtime_error or std::bad_alloc. A reason never
// holds secret material.
//
// Reading a file, as the jobs do:
//   FileReader reader(source);                 // the header: no key needed
//   reader.Needs()                             // identities, or a passphrase
//   FileKey key = reader.Unwrap(identities);   // or Unwrap(passphrase[, stop])
//   reader.OpenPayload(sink, key, progress);
// Writing one: SealFile(source, sink, Recipients::Keys({...}), Encoding::Binary).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "age/armor.h"
#include "age/error.h"
#include "age/header.h"
#include "age/line_source.h"
#include "age/payload.h"
#include "age/scrypt.h"
#include "age/secret.h"
#include "age/x25519.h"
#include "base/byte_stream.h"
#include "base/chunk_pool.h"

namespace quillock::age {

enum class Encoding { Binary, Armored };

// The encoding of an age file told from its first bytes (64 are plenty):
// its version line, or the armor's begin line after any whitespace;
// nullopt for anything else.
std::optional<Encoding> Recognise(const std::uint8_t* bytes, std::size_t size);

// The post-quantum stanza types the format names, which this build
// recognises and refuses by name.
bool IsPostQuantumType(std::string_view type);

// Whom a new file is for: recipients' public keys, or a passphrase.
class Recipients {
 public:
  // Raises std::invalid_argument for an empty list.
  static Recipients Keys(std::vector<X25519Recipient> keys);
  static Recipients Passphrase(std::string_view passphrase, int workFactor = kWriteWorkFactor);
  ~Recipients();  // wipes the passphrase
  Recipients(const Recipients&) = delete;
  Recipients& operator=(const Recipients&) = delete;
  Recipients(Recipients&&) = default;

  // The stanzas that wrap fileKey for them: fresh ephemeral secrets, or a
  // fresh salt, at every call.
  std::vector<Stanza> Wrap(const FileKey& fileKey) const;

  bool ByPassphrase() const { return byPassphrase_; }
  int WorkFactor() const { return workFactor_; }
  // For a passphrase: a fresh file key and its stanza, scrypt begun on a
  // thread of its own (see PassphraseWrapping). Raises std::logic_error for
  // recipients' keys, whose stanzas cost next to nothing.
  PassphraseWrapping BeginWrapping() const;

 private:
  Recipients() = default;
  std::vector<X25519Recipient> keys_;
  std::string passphrase_;
  int workFactor_ = 0;
  bool byPassphrase_ = false;
};

// Seals plain into out as a new age file for recipients, under a fresh file
// key and payload nonce. With plainSize, exactly that many bytes are read
// (fewer is ReadFailed); without, the source is read to its end. On
// anything but Ok, what reached out must be thrown away.
PayloadStatus SealFile(ByteSource& plain, ByteSink& out, const Recipients& recipients, Encoding encoding,
                       const ChunkProgress& progress = {}, std::optional<std::uint64_t> plainSize = std::nullopt);
// The same with the file key and the stanzas that wrap it made beforehand
// (a PassphraseWrapping's): fileKey must be this file's alone.
PayloadStatus SealFile(ByteSource& plain, ByteSink& out, const FileKey& fileKey, const std::vector<Stanza>& stanzas,
                       Encoding encoding, const ChunkProgress& progress = {},
                       std::optional<std::uint64_t> plainSize = std::nullopt);

// What opening a file takes.
enum class Need { Identities, Passphrase };

class FileReader {
 public:
  // Reads the header from source, binary or armored. Raises age::Error
  // when source is no age file, of another version, against the format's
  // grammar or rules, or only for post-quantum keys ("this file is for a
  // post-quantum key, which this build does not read").
  explicit FileReader(ByteSource& source);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  Encoding encoding() const { return encoding_; }
  const Header& header() const { return header_; }
  // The header's bytes in the file (in a binary file, where the payload
  // starts; in an armored one, in the bytes the armor holds).
  std::uint64_t HeaderSize() const;
  Need Needs() const;

  // The file key from the first X25519 stanza one of the identities opens,
  // the header's MAC checked. Raises age::Error: NoIdentityMatches,
  // PostQuantum (none opens, and the file is also for a post-quantum key),
  // WrongKind (a passphrase file), HeaderChanged, Malformed (an all-zero
  // shared secret).
  FileKey Unwrap(const std::vector<X25519Identity>& identities) const;
  // The file key under passphrase, the header's MAC checked. Raises
  // age::Error: WorkFactorTooHigh before any work, WrongPassphrase,
  // WrongKind (a file for keys), HeaderChanged.
  FileKey Unwrap(std::string_view passphrase, int maxWorkFactor = kMaxWorkFactor) const;
  // The same with scrypt on a thread of its own while stop is asked every
  // few milliseconds: nullopt at once when stop says yes first (the run
  // goes on unseen, and no key of it reaches anyone). Raises ScryptError
  // when scrypt cannot get its memory.
  std::optional<FileKey> Unwrap(std::string_view passphrase, const StopQuestion& stop,
                                int maxWorkFactor = kMaxWorkFactor) const;

  // Opens the payload after the header into out, to the source's end. A
  // fault of the armor (inside it, or data after it) is Damaged too, and
  // ArmorFault says what it was.
  PayloadStatus OpenPayload(ByteSink& out, const FileKey& fileKey, const ChunkProgress& progress = {});
  std::string ArmorFault() const;

 private:
  void CheckStanzas() const;
  const Stanza& PassphraseStanza() const;
  FileKey Opened(const std::optional<FileKey>& fileKey) const;
  FileKey Authenticated(const FileKey& fileKey) const;

  std::unique_ptr<LineSource> raw_;
  std::unique_ptr<ArmorReader> armor_;
  std::unique_ptr<LineSource> armoredLines_;
  LineSource* lines_ = nullptr;  // the header's lines, then the payload
  Encoding encoding_ = Encoding::Binary;
  Header header_;
};

}  // namespace quillock::age
