// age files in the jobs, through the age layer.
#include "jobs/age_container.h"

#include <algorithm>
#include <deque>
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
  // Holds the inner source by reference, so that source must outlive this object.
  LimitedSource(ByteSource& inner, std::uint64_t limit) : inner_(inner), left_(limit) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    // The minimum is taken in 64 bits and is never above count, so the cast back loses nothing.
    // With 10 bytes left, a request for 4096 asks the inner source for 10; with none left it asks
    // for 0.
    const std::size_t n = inner_.Read(buffer, std::size_t(std::min<std::uint64_t>(count, left_)));
    // Counts what was delivered rather than what was asked for, so a short read does not use up
    // the limit.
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
  // Each branch throws, which [[noreturn]] depends on; a new case must throw too.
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

// What the scrypt runs one writer has under way may hold at once: three runs
// at the work factor files are written with (256 MiB each). Runs side by
// side slow each other only a little, so each more would nearly add its own
// speed again on a machine with the cores; but each would also take another
// 256 MiB from a desktop that has other work to do, and three quarters of a
// GiB for keys alone is as much as a job should hold on a small one.
constexpr std::uint64_t kMemoryForRuns = std::uint64_t(768) << 20;

// How many stanzas one writer has in the making at once: one core is left
// to the job's own thread and the window, and the runs stay within
// kMemoryForRuns; at least one, which on a single core is one run at a time
// as the job would run it itself.
std::size_t RunsAtOnce(int workFactor) {
  const std::size_t spareCores = ProcessingThreads() - 1;
  const auto withinMemory = std::size_t(kMemoryForRuns / age::ScryptMemory(workFactor));
  return std::max<std::size_t>(1, std::min(spareCores, withinMemory));
}

// The stanzas of a job's next files to a passphrase, in the making on
// threads of their own while the job writes the file in hand: a file key
// and its stanza do not depend on the file's bytes. Begun from the first
// file written on, never for more files than the job still has, handed out
// in the order they were begun; each run has its own fresh file key and
// salt, and none is ever handed out twice.
class StanzasAhead {
 public:
  StanzasAhead(const age::Recipients& recipients, std::size_t files)
      : recipients_(recipients), unserved_(files), atOnce_(RunsAtOnce(recipients.WorkFactor())) {}

  struct Prepared {
    age::FileKey fileKey;
    age::Stanza stanza;
  };
  // The next file's key and stanza, as AgeWriter::Write describes.
  Prepared Next(const aead::StopQuestion& stop);

 private:
  struct Making {
    age::PassphraseWrapping wrapping;
    bool alone;  // no other run of this writer is under way while it runs
  };
  void Begin();
  void BeginAhead();
  Making Begun();

  const age::Recipients& recipients_;
  std::size_t unserved_;  // files the job may still write that have no stanza yet
  std::size_t atOnce_;
  std::deque<Making> making_;
};

StanzasAhead::Prepared StanzasAhead::Next(const aead::StopQuestion& stop) {
  for (;;) {
    if (making_.empty()) Begin();
    BeginAhead();
    Making next = std::move(making_.front());
    making_.pop_front();
    try {
      std::optional<age::Stanza> stanza = next.wrapping.Wait(stop);
      // Nothing has been written for the file yet: it stays as it was.
      if (!stanza) throw JobCancelled();
      if (unserved_ > 0) --unserved_;
      BeginAhead();  // the next files' runs go on while this one is written
      return {next.wrapping.fileKey(), std::move(*stanza)};
    } catch (const age::ScryptError& e) {
      if (next.alone) throw FileNotDone(e.what());
      // The machine could not give several runs their memory at once: one
      // at a time from now on. This file takes the next run there is, and
      // fails only when a run begun alone fails too.
      atOnce_ = 1;
    }
  }
}

// One at a time, a run begun with none other in the making has the
// machine to itself until it is handed out.
StanzasAhead::Making StanzasAhead::Begun() {
  const bool alone = atOnce_ == 1 && making_.empty();
  return {recipients_.BeginWrapping(), alone};
}

void StanzasAhead::Begin() {
  try {
    making_.push_back(Begun());
  } catch (const age::ScryptError& e) {
    throw FileNotDone(e.what());
  }
}

void StanzasAhead::BeginAhead() {
  try {
    while (making_.size() < std::min(atOnce_, unserved_)) making_.push_back(Begun());
  } catch (const age::ScryptError&) {
    // No thread to be had now: the run is begun when its file comes.
  }
}

// Listed recipients take precedence: the password text is used only when the list is empty, and
// with neither there is nothing to seal to.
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
      // Quotes the refused entry so that the user can find it in the list. One bad entry fails the
      // whole request instead of being left out.
      throw std::invalid_argument("The recipient \"" + text + "\" cannot be used: " + e.what() + ".");
    }
  }
  return age::Recipients::Keys(std::move(keys));
}

}  // namespace

struct AgeWriter::Parts {
  Parts(const JobRequest& request, std::size_t files)
      : recipients(RecipientsOf(request)),
        encoding(request.Age.Armor ? age::Encoding::Armored : age::Encoding::Binary) {
    if (recipients.ByPassphrase()) ahead.emplace(recipients, files);
  }
  age::Recipients recipients;
  age::Encoding encoding;
  std::optional<StanzasAhead> ahead;  // to a passphrase
};

AgeWriter::AgeWriter(const JobRequest& request, std::size_t files) : parts_(std::make_unique<Parts>(request, files)) {}

// Defined here because unique_ptr can delete Parts only where the type is complete.
AgeWriter::~AgeWriter() = default;

PayloadStatus AgeWriter::Write(ByteSource& plain, std::optional<std::uint64_t> size, ByteSink& out,
                               const ChunkProgress& progress, const aead::StopQuestion& stop) {
  if (!parts_->ahead) return age::SealFile(plain, out, parts_->recipients, parts_->encoding, progress, size);
  const StanzasAhead::Prepared next = parts_->ahead->Next(stop);
  return age::SealFile(plain, out, next.fileKey, {next.stanza}, parts_->encoding, progress, size);
}

// ---- reading ------------------------------------------------------------------

struct AgeIdentities::Parts {
  std::vector<age::X25519Identity> identities;
};

// An empty list is accepted: a job may meet only passphrase files, so Open complains when a file
// for keys turns up.
AgeIdentities::AgeIdentities(const JobRequest& request) : parts_(new Parts) {
  for (std::size_t i = 0; i < request.Age.Identities.size(); ++i) {
    try {
      parts_->identities.push_back(age::X25519Identity::Parse(request.Age.Identities[i]));
    } catch (const age::Error& e) {
      // Names the identity by its position, counted from 1, because its text is a private key: a
      // failure at index 0 reads "Age identity 1".
      throw std::invalid_argument("Age identity " + std::to_string(i + 1) + " cannot be used: " + e.what() + ".");
    }
  }
}

AgeIdentities::~AgeIdentities() = default;

// The order of the members matters: reader is built on limited, so limited must be declared first,
// which also destroys it last.
struct AgeReading::Parts {
  explicit Parts(ByteSource& source, std::uint64_t size) : limited(source, size), reader(limited) {}
  LimitedSource limited;
  age::FileReader reader;
  // Filled by Open before the AgeReading is made, and used by WritePlain.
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

// Goes on with the reader and the file key that Open left in parts_, so the source given to Open
// must still be alive here.
PayloadStatus AgeReading::WritePlain(ByteSink& out, const ChunkProgress& progress) {
  return parts_->reader.OpenPayload(out, parts_->fileKey, progress);
}

}  // namespace quillock
