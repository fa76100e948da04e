// age files in the jobs, through the age layer.
#include "jobs/age_container.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "age/age_file.h"
#include "age/x25519.h"
#include "jobs/job_steps.h"

namespace quillock {
namespace {

// The first size bytes of a source: what follows them arrived after the
// job looked at the file, and is no part of it.
class LimitedSource final : public ByteSource {
 public:
  LimitedSource(ByteSource& inner, std::uint64_t limit) : inner_(inner), left_(limit) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t n = inner_.Read(buffer, std::size_t(std::min<std::uint64_t>(count, left_)));
    left_ -= n;
    return n;
  }

 private:
  ByteSource& inner_;
  std::uint64_t left_;
};

// The reason an age refusal gives, as a log line's end: the layer's words,
// which never hold secret material.
[[noreturn]] void NotDone(const age::Error& error) {
  switch (error.problem()) {
    case age::Problem::NoIdentityMatches: throw FileNotDone("none of the age identities given opens it");
    case age::Problem::HeaderChanged: throw FileNotDone("the file is damaged or was changed");
    default: throw FileNotDone(std::string("its age header is refused: ") + error.what());
  }
}

}  // namespace

bool AgeInThisBuild() { return true; }

bool IsAgeStart(const std::uint8_t* bytes, std::size_t size) { return age::Recognise(bytes, size).has_value(); }

// ---- writing ------------------------------------------------------------------

namespace {

age::Recipients RecipientsOf(const JobRequest& request) {
  if (request.Age.Recipients.empty()) {
    if (request.PasswordText.empty()) throw std::invalid_argument("An age file needs recipients or a passphrase.");
    return age::Recipients::Passphrase(request.PasswordText);
  }
  std::vector<age::X25519Recipient> keys;
  for (const std::string& text : request.Age.Recipients) {
    try {
      keys.push_back(age::X25519Recipient::Parse(text));
    } catch (const age::Error& e) {
      throw std::invalid_argument("The recipient \"" + text + "\" cannot be used: " + e.what() + ".");
    }
  }
  return age::Recipients::Keys(std::move(keys));
}

}  // namespace

struct AgeWriter::Parts {
  age::Recipients recipients;
  age::Encoding encoding;
};

namespace {

// The file's stanza under the passphrase, its scrypt run on a thread of its
// own so that a stop ends the wait at once (nothing has been written for
// the file yet: it stays as it was).
age::Stanza WaitForStanza(age::PassphraseWrapping& wrapping, const aead::StopQuestion& stop) {
  std::optional<age::Stanza> stanza = wrapping.Wait(stop);
  if (!stanza) throw JobCancelled();
  return std::move(*stanza);
}

}  // namespace

AgeWriter::AgeWriter(const JobRequest& request)
    : parts_(new Parts{RecipientsOf(request),
                       request.Age.Armor ? age::Encoding::Armored : age::Encoding::Binary}) {}

AgeWriter::~AgeWriter() = default;

PayloadStatus AgeWriter::Write(ByteSource& plain, std::optional<std::uint64_t> size, ByteSink& out,
                               const ChunkProgress& progress, const aead::StopQuestion& stop) {
  if (!parts_->recipients.ByPassphrase())
    return age::SealFile(plain, out, parts_->recipients, parts_->encoding, progress, size);
  try {
    age::PassphraseWrapping wrapping = parts_->recipients.BeginWrapping();
    const age::Stanza stanza = WaitForStanza(wrapping, stop);
    return age::SealFile(plain, out, wrapping.fileKey(), {stanza}, parts_->encoding, progress, size);
  } catch (const age::ScryptError& e) {
    throw FileNotDone(e.what());
  }
}

// ---- reading ------------------------------------------------------------------

struct AgeIdentities::Parts {
  std::vector<age::X25519Identity> identities;
};

AgeIdentities::AgeIdentities(const JobRequest& request) : parts_(new Parts) {
  for (std::size_t i = 0; i < request.Age.Identities.size(); ++i) {
    try {
      parts_->identities.push_back(age::X25519Identity::Parse(request.Age.Identities[i]));
    } catch (const age::Error& e) {
      throw std::invalid_argument("Age identity " + std::to_string(i + 1) + " cannot be used: " + e.what() + ".");
    }
  }
}

AgeIdentities::~AgeIdentities() = default;

struct AgeReading::Parts {
  explicit Parts(ByteSource& source, std::uint64_t size) : limited(source, size), reader(limited) {}
  LimitedSource limited;
  age::FileReader reader;
  age::FileKey fileKey;
};

AgeReading::AgeReading(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
AgeReading::~AgeReading() = default;

namespace {

// The file key under passphrase, or nullopt for a wrong passphrase; scrypt
// runs on a thread of its own, so that a stop ends the wait at once.
std::optional<age::FileKey> UnwrapUnlessStopped(const age::FileReader& reader, const std::string& passphrase,
                                                const aead::StopQuestion& stop) {
  try {
    const std::optional<age::FileKey> fileKey = reader.Unwrap(passphrase, stop);
    // Nothing has been written for the file yet: it stays as it was.
    if (!fileKey) throw JobCancelled();
    return fileKey;
  } catch (const age::Error& e) {
    if (e.problem() == age::Problem::WrongPassphrase) return std::nullopt;
    throw;
  } catch (const age::ScryptError& e) {
    throw FileNotDone(e.what());
  }
}

}  // namespace

std::unique_ptr<AgeReading> AgeReading::Open(ByteSource& source, std::uint64_t size,
                                             const AgeIdentities& identities, const std::string& passphrase,
                                             const aead::StopQuestion& stop) {
  try {
    auto parts = std::make_unique<Parts>(source, size);
    if (parts->reader.Needs() == age::Need::Passphrase) {
      if (passphrase.empty()) throw FileNotDone("it is an age file for a passphrase, and none was given");
      const std::optional<age::FileKey> fileKey = UnwrapUnlessStopped(parts->reader, passphrase, stop);
      if (!fileKey) return nullptr;
      parts->fileKey = *fileKey;
    } else {
      if (identities.parts_->identities.empty())
        throw FileNotDone("it is an age file for keys, and no age identity was given");
      parts->fileKey = parts->reader.Unwrap(identities.parts_->identities);
    }
    return std::unique_ptr<AgeReading>(new AgeReading(std::move(parts)));
  } catch (const age::Error& e) {
    NotDone(e);
  }
}

PayloadStatus AgeReading::WritePlain(ByteSink& out, const ChunkProgress& progress) {
  return parts_->reader.OpenPayload(out, parts_->fileKey, progress);
}

}  // namespace quillock
