/*
 * Seals and opens age files, binary or armored, for X25519 keys or a passphrase. Sealing wraps one
 * file key into stanzas, then writes the header and the payload made with that key through a
 * single sink. Reading has a fixed order: constructing a FileReader recognises the encoding,
 * parses the header and checks its stanzas, Unwrap recovers the file key and checks the header's
 * MAC, and OpenPayload reads on from where the header ended. Unusable headers and keys that do not
 * fit are thrown, while payload outcomes come back as a PayloadStatus.
 */
#include "age/age_file.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "age/base64.h"

namespace quillock::age {
namespace {

constexpr std::string_view kPostQuantumMessage = "this file is for a post-quantum key, which this build does not read";

// Enough of a file's start to tell its kind, whitespace before armor included.
constexpr std::size_t kRecognitionBytes = 64;

bool HasType(const Header& header, std::string_view type) {
  return std::any_of(header.stanzas.begin(), header.stanzas.end(),
                     [&](const Stanza& stanza) { return stanza.Type() == type; });
}

bool HasPostQuantumStanza(const Header& header) {
  return std::any_of(header.stanzas.begin(), header.stanzas.end(),
                     [](const Stanza& stanza) { return IsPostQuantumType(stanza.Type()); });
}

}  // namespace

// Input shorter than the version prefix is no error: substr clamps to what is there, the
// comparison fails and the armor test decides.
std::optional<Encoding> Recognise(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view start(reinterpret_cast<const char*>(bytes), size);
  if (start.substr(0, kVersionPrefix.size()) == kVersionPrefix) return Encoding::Binary;
  if (StartsArmored(start)) return Encoding::Armored;
  return std::nullopt;
}

bool IsPostQuantumType(std::string_view type) { return type == "mlkem768x25519" || type == "mlkem768p256tag"; }

// ---- writing ----------------------------------------------------------------------

Recipients Recipients::Keys(std::vector<X25519Recipient> keys) {
  // With no recipient there would be no stanza, and so nothing in the file from which the file key
  // could be recovered.
  if (keys.empty()) throw std::invalid_argument("An age file needs at least one recipient.");
  Recipients recipients;
  recipients.keys_ = std::move(keys);
  return recipients;
}

Recipients Recipients::Passphrase(std::string_view passphrase, int workFactor) {
  Recipients recipients;
  recipients.passphrase_ = passphrase;
  recipients.workFactor_ = workFactor;
  recipients.byPassphrase_ = true;
  return recipients;
}

Recipients::~Recipients() { SecureFill(passphrase_.data(), passphrase_.size(), 0); }

// Each key gets its own stanza around the same file key, so any one matching identity opens the
// file. A passphrase yields exactly one stanza, as CheckStanzas demands on reading.
std::vector<Stanza> Recipients::Wrap(const FileKey& fileKey) const {
  if (byPassphrase_) return {WrapWithPassphrase(fileKey, passphrase_, workFactor_)};
  std::vector<Stanza> stanzas;
  for (const X25519Recipient& key : keys_) stanzas.push_back(key.Wrap(fileKey));
  return stanzas;
}

PassphraseWrapping Recipients::BeginWrapping() const {
  if (!byPassphrase_) throw std::logic_error("Only a passphrase's stanza is made ahead.");
  return PassphraseWrapping(passphrase_, workFactor_);
}

PayloadStatus SealFile(ByteSource& plain, ByteSink& out, const Recipients& recipients, Encoding encoding,
                       const ChunkProgress& progress, std::optional<std::uint64_t> plainSize) {
  const FileKey fileKey = NewFileKey();
  return SealFile(plain, out, fileKey, recipients.Wrap(fileKey), encoding, progress, plainSize);
}

// The stanzas must wrap this same fileKey: the header and payload are made with it, so a reader
// that unwraps a different key fails the MAC check.
PayloadStatus SealFile(ByteSource& plain, ByteSink& out, const FileKey& fileKey, const std::vector<Stanza>& stanzas,
                       Encoding encoding, const ChunkProgress& progress, std::optional<std::uint64_t> plainSize) {
  const std::string header = WriteHeader(stanzas, fileKey);
  std::optional<ArmorWriter> armor;
  if (encoding == Encoding::Armored) armor.emplace(out);
  // Header and payload share this sink, so armor, when asked for, encloses both as one stream.
  ByteSink& sink = armor ? static_cast<ByteSink&>(*armor) : out;
  if (sink.Write(header.data(), header.size()) != header.size()) return PayloadStatus::WriteFailed;
  const PayloadStatus status = SealPayload(plain, sink, fileKey, RandomPayloadNonce(), progress, plainSize);
  // Armor is finished only after a complete payload; after a failure or a cancel its end is left
  // unwritten and the payload's own status is returned.
  if (status == PayloadStatus::Ok && armor && !armor->Finish()) return PayloadStatus::WriteFailed;
  return status;
}

// ---- reading ----------------------------------------------------------------------

FileReader::FileReader(ByteSource& source) : raw_(std::make_unique<LineSource>(source)) {
  // Only a look ahead: the header or armor reader takes these same bytes from raw_ again.
  const std::string_view start = raw_->Peek(kRecognitionBytes);
  const auto encoding = Recognise(reinterpret_cast<const std::uint8_t*>(start.data()), start.size());
  if (!encoding) Refuse("the file is not an age file");
  encoding_ = *encoding;
  // Everything after this reads through lines_: raw_ itself for a binary file, or, for an armored
  // one, the decoded bytes that pass from raw_ through armor_ into armoredLines_.
  lines_ = raw_.get();
  if (encoding_ == Encoding::Armored) {
    armor_ = std::make_unique<ArmorReader>(*raw_);
    armoredLines_ = std::make_unique<LineSource>(*armor_);
    lines_ = armoredLines_.get();
  }
  try {
    header_ = ReadHeader(*lines_);
  } catch (const Error&) {
    // A header cut short by bad armor is the armor's fault: say so.
    if (armor_ && !armor_->Fault().empty()) Refuse("the armor is damaged: " + armor_->Fault());
    throw;
  }
  CheckStanzas();
}

FileReader::~FileReader() = default;

// What the format asks of the stanzas of the types this layer knows, all
// checked before any key is near them; stanzas of other types are left alone.
void FileReader::CheckStanzas() const {
  for (const Stanza& stanza : header_.stanzas) {
    if (stanza.Type() == kX25519Type) CheckX25519Stanza(stanza);
    if (stanza.Type() == kScryptType) CheckScryptStanza(stanza);
  }
  // Needs and PassphraseStanza rely on this: one scrypt stanza beside one X25519 stanza makes two
  // and is refused, so a passphrase file's front stanza is its scrypt stanza.
  if (HasType(header_, kScryptType) && header_.stanzas.size() > 1)
    Refuse("a passphrase stanza must be the only stanza of its header");
  const bool onlyPostQuantum = std::all_of(header_.stanzas.begin(), header_.stanzas.end(),
                                           [](const Stanza& stanza) { return IsPostQuantumType(stanza.Type()); });
  if (onlyPostQuantum) throw Error(Problem::PostQuantum, std::string(kPostQuantumMessage));
}

// Counts decoded bytes, not armored ones. A 32-byte MAC takes 43 unpadded base64 characters, so
// the header is 1 + 43 + 1 = 45 bytes longer than macInput.
std::uint64_t FileReader::HeaderSize() const {
  return header_.macInput.size() + 1 + UnpaddedLength(sizeof(Mac)) + 1;  // " ", the MAC, the line feed
}

Need FileReader::Needs() const { return HasType(header_, kScryptType) ? Need::Passphrase : Need::Identities; }

// Tries each X25519 stanza against the identities in order and stops at the first that unwraps; if
// the MAC then fails, that error is thrown and no further pair is tried.
FileKey FileReader::Unwrap(const std::vector<X25519Identity>& identities) const {
  if (Needs() != Need::Identities) throw Error(Problem::WrongKind, "this file is for a passphrase, not for keys");
  for (const Stanza& stanza : header_.stanzas) {
    if (stanza.Type() != kX25519Type) continue;  // unknown types are ignored, as the format asks
    for (const X25519Identity& identity : identities)
      if (const std::optional<FileKey> fileKey = identity.Unwrap(stanza)) return Authenticated(*fileKey);
  }
  // Reached for a mixed header, such as one X25519 and one mlkem768x25519 stanza, which
  // CheckStanzas lets through. The unread stanza may be the one meant for this user, so it is
  // named instead of a plain mismatch.
  if (HasPostQuantumStanza(header_)) throw Error(Problem::PostQuantum, std::string(kPostQuantumMessage));
  throw Error(Problem::NoIdentityMatches, "none of the identities given opens this file");
}

FileKey FileReader::Unwrap(std::string_view passphrase, int maxWorkFactor) const {
  return Opened(UnwrapWithPassphrase(PassphraseStanza(), passphrase, maxWorkFactor));
}

// An empty result means only that stop ended the wait; a wrong passphrase is thrown by Opened.
std::optional<FileKey> FileReader::Unwrap(std::string_view passphrase, const StopQuestion& stop,
                                          int maxWorkFactor) const {
  const Stanza& stanza = PassphraseStanza();
  ScryptRun run = BeginUnwrapping(stanza, passphrase, maxWorkFactor);
  if (!run.Wait(stop)) return std::nullopt;
  return Opened(OpenWithWrapKey(stanza, run.TakeKey()));
}

// The reference points into header_, so it lasts no longer than the reader.
const Stanza& FileReader::PassphraseStanza() const {
  if (Needs() != Need::Passphrase) throw Error(Problem::WrongKind, "this file is for keys, not for a passphrase");
  return header_.stanzas.front();
}

// The file key the passphrase opened, the header's MAC checked.
FileKey FileReader::Opened(const std::optional<FileKey>& fileKey) const {
  if (!fileKey) throw Error(Problem::WrongPassphrase, "the passphrase does not open this file");
  return Authenticated(*fileKey);
}

// Both kinds of Unwrap end here, so no file key is handed out before the header's MAC matches
// under it.
FileKey FileReader::Authenticated(const FileKey& fileKey) const {
  if (!HeaderAuthentic(header_, fileKey))
    throw Error(Problem::HeaderChanged, "the file's header was changed: its MAC does not match");
  return fileKey;
}

PayloadStatus FileReader::OpenPayload(ByteSink& out, const FileKey& fileKey, const ChunkProgress& progress) {
  // Reading continues in lines_ just past the header and uses it up, so a reader opens its payload
  // once. The age:: is needed because the bare name would find this member function.
  const PayloadStatus status = age::OpenPayload(*lines_, out, fileKey, progress);
  // The payload ends where the armor's data does; the armor must also have
  // ended as it should, with nothing but whitespace after it.
  if (status == PayloadStatus::Ok && armor_ && !armor_->Complete()) return PayloadStatus::Damaged;
  return status;
}

// Empty for a binary file. After Damaged from an armored one, it helps tell broken armor from a
// chunk that failed.
std::string FileReader::ArmorFault() const { return armor_ ? armor_->Fault() : std::string(); }

}  // namespace quillock::age
