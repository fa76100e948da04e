#include "jobs/jobs.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "aead/sealed_format.h"
#include "base/secure_wipe.h"
#include "jobs/age_container.h"
#include "crypto/md5.h"
#include "jobs/container.h"
#include "jobs/file_steps.h"
#include "jobs/folder_chain.h"
#include "jobs/job_steps.h"
#include "jobs/sealed_container.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/pipelined_io.h"
#include "platform/staged_file.h"

namespace quillock {
namespace fs = std::filesystem;
using platform::File;
using platform::StagedFile;

namespace {

enum class JobKind { Encrypt, Decrypt };

// ---- progress ----------------------------------------------------------------

// Ends the stream at the next chunk once the front end asks to stop: the
// cipher sees the end of its input, the job sees why.
class CancellableSource final : public ByteSource {
 public:
  CancellableSource(ByteSource& inner, JobProgress& progress) : inner_(inner), progress_(progress) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    return Stopped() ? 0 : inner_.Read(buffer, count);
  }
  std::uint8_t* Lend(std::size_t count, std::size_t& delivered) override {
    return Stopped() ? nullptr : inner_.Lend(count, delivered);
  }
  bool Cancelled() const { return cancelled_; }

 private:
  bool Stopped() { return cancelled_ || (cancelled_ = progress_.CancelRequested()); }
  ByteSource& inner_;
  JobProgress& progress_;
  bool cancelled_ = false;
};

// Wipes a keyed component however the file's handling ends.
class KeyedScope {
 public:
  explicit KeyedScope(Cipher& cipher) : cipher_(cipher) {}
  ~KeyedScope() { cipher_.Wipe(); }

 private:
  Cipher& cipher_;
};

Cipher& ComponentFor(CipherBank& ciphers, int index) {
  if (!FindAlgorithm(index))
    throw std::invalid_argument("There is no algorithm with index " + std::to_string(index) + ".");
  return *ciphers.Component(index);
}

// ---- the job loop -----------------------------------------------------------

enum class Outcome { Done, InUse, Skipped };

void EndJob(JobKind kind, std::size_t count, const JobReport& report, JobProgress& progress) {
  // A stopped job leaves the bars where it stopped: filling them would show
  // a cancelled job as complete.
  if (!report.Cancelled) {
    progress.SetOverallPosition(int(count));
    progress.SetFileRange(1);
    progress.SetFilePosition(1);
  }
  progress.Finished();
  auto line = [&](std::size_t n, const char* text, int picture) {
    if (n > 0) progress.AppendLog("  " + std::to_string(n) + text, picture);
  };
  line(report.InUseFiles.size(), " file(s) skiped because file(s) in use.", 1);
  line(report.BadPasswordFiles.size(), " file(s) skiped because bad password.", 1);
  line(report.AlreadyDoneFiles.size(),
       kind == JobKind::Encrypt ? " file(s) skiped because file(s) already encrypted."
                                : " file(s) skiped because file(s) already decrypted.",
       0);
  for (const auto& path : report.UnknownAlgorithmFiles)
    progress.AppendLog("  " + Shown(path) + ": not decrypted, its header names no known algorithm.", 1);
  LogFileLines(report, count, progress);
  progress.RefreshBrowser();
  if (!report.Empty()) progress.ShowMessage("Check message log for errors.");
}

std::string ProblemText(JobKind kind, const fs::path& path, const std::string& reason) {
  return Shown(path) + (kind == JobKind::Encrypt ? ": not encrypted, " : ": not decrypted, ") + reason + ".";
}

// Runs body for each file, in its folder. A file the body could not finish
// is named in the log and the job goes on; a cancel ends the loop there;
// any other failure updates the file's texts, ends the job and is raised
// again.
template <class Body>
void RunJob(JobKind kind, const JobRequest& request, JobProgress& progress, JobReport& report, Body body) {
  const Selection& selection = request.FileList;
  const std::size_t count = selection.files.size();
  StartJob(progress, selection, report);
  FolderChain folders(selection);
  for (std::size_t i = 0; i < count; ++i) {
    const SelectionFile& file = selection.files[i];
    progress.SetCurrentText((kind == JobKind::Encrypt ? "Encrypting: " : "Decrypting: ") + Shown(file.name));
    if (progress.CancelRequested()) {
      report.Cancelled = true;
      break;
    }
    Outcome outcome;
    try {
      outcome = body(FileAt{folders.Enter(file.folder), file.name, file.path});
    } catch (const FileNotDone& notDone) {
      report.Problems.push_back({file.path, ProblemText(kind, file.path, notDone.what())});
      outcome = Outcome::Skipped;
    } catch (const JobCancelled& cancelled) {
      if (!cancelled.Problem().empty()) report.Problems.push_back({file.path, cancelled.Problem()});
      report.Cancelled = true;
      break;
    } catch (...) {
      ShowFileDone(progress, i, count, file.name);
      EndJob(kind, count, report, progress);
      throw;
    }
    if (outcome == Outcome::InUse) {
      report.InUseFiles.push_back(file.path);
      progress.SetOverallPosition(int(i + 1));
      continue;
    }
    if (outcome == Outcome::Done) ++report.FilesDone;
    ShowFileDone(progress, i, count, file.name);
  }
  EndJob(kind, count, report, progress);
}

// ---- the formats' payloads --------------------------------------------------

// A legacy payload through the ring of read-ahead and write-behind blocks.
template <class Stream>
std::uint64_t StreamThrough(File& source, std::uint64_t limit, File& output, JobProgress& progress,
                            Stream stream) {
  platform::PipelinedTransfer transfer(source, limit, output);
  CancellableSource cancellable(transfer.Source(), progress);
  const std::uint64_t read = stream(cancellable, transfer.Sink());
  transfer.Finish();
  if (cancellable.Cancelled()) throw JobCancelled();
  return read;
}

// An authenticated payload: progress per chunk, and the front end's stop.
aead::ChunkProgress ChunkProgressOf(JobProgress& progress) {
  return [&progress](std::uint64_t done) {
    progress.SetFilePosition(std::int64_t(done));
    return !progress.CancelRequested();
  };
}

// The front end's stop, for a wait that is not a payload's (a key derivation).
aead::StopQuestion StopOf(JobProgress& progress) {
  return [&progress] { return progress.CancelRequested(); };
}

// The reason a payload did not go through, in the log's words; also when it
// did, but a write of the output (a header's) fell short.
void CheckPayload(aead::PayloadStatus status, const File& source, const File& output) {
  switch (status) {
    case aead::PayloadStatus::Ok:
      if (output.WriteFailed()) throw FileNotDone(ReasonOf(output.LastError()));
      return;
    case aead::PayloadStatus::Cancelled: throw JobCancelled();
    case aead::PayloadStatus::Damaged: throw FileNotDone("the file is damaged or was changed");
    case aead::PayloadStatus::ReadFailed:
      throw FileNotDone(source.LastError() ? ReasonOf(source.LastError())
                                           : "the file changed during the job");
    case aead::PayloadStatus::WriteFailed: throw FileNotDone(ReasonOf(output.LastError()));
  }
}

// What a legacy stream left: every byte read and written, or the reason not.
void CheckComplete(std::uint64_t read, std::uint64_t expectedRead, const File& source,
                   const File& output, std::uint64_t expectedWritten) {
  if (output.WriteFailed()) throw FileNotDone(ReasonOf(output.LastError()));
  if (read != expectedRead || output.BytesWritten() != expectedWritten)
    throw FileNotDone(source.LastError() ? ReasonOf(source.LastError())
                                         : "the file changed during the job");
}

// ---- encryption ---------------------------------------------------------------

// What one encryption job shares between its files.
class Encryption {
 public:
  Encryption(const JobRequest& request, CipherBank& ciphers) : request_(request) {
    if (request.Age.Encrypt) {
      age_.emplace(request, request.FileList.files.size());
      return;
    }
    if (request.AlgorithmIndex == kAuthenticatedIndex) {
      sealed_.emplace(request);
      return;
    }
    cipher_ = &ComponentFor(ciphers, request.AlgorithmIndex);
    digest_ = DigestOfPassword(request.PasswordText);
    header_ = MakeHeader(request.AlgorithmIndex);
  }
  ~Encryption() { SecureFill(digest_, 0); }
  Encryption(const Encryption&) = delete;
  Encryption& operator=(const Encryption&) = delete;

  // Writes the file's container into output; its source is read to the end.
  void Write(File& source, std::uint64_t size, File& output, JobProgress& progress) {
    if (age_) return WriteAge(source, size, output, progress);
    if (sealed_) return WriteAuthenticated(source, size, output, progress);
    cipher_->SetupKeyFromText(request_.PasswordText, Md5::Class_());
    KeyedScope keyed(*cipher_);
    output.Write(header_.data(), header_.size());
    output.Write(digest_.data(), digest_.size());
    const std::uint64_t read =
        StreamThrough(source, size, output, progress, [&](ByteSource& in, ByteSink& out) {
          return cipher_->EncipherStream(in, out, size);
        });
    CheckComplete(read, size, source, output, kContainerOverhead + size);
  }

 private:
  // The authenticated format: one Argon2id run for the whole job, on the
  // first file; every container gets its own nonce and keys.
  void WriteAuthenticated(File& source, std::uint64_t size, File& output, JobProgress& progress) {
    CheckPayload(sealed_->Write(source, size, output, ChunkProgressOf(progress), StopOf(progress)), source, output);
  }

  // An age file: its own file key, and for a passphrase its own scrypt run,
  // made ahead while earlier files were written.
  void WriteAge(File& source, std::uint64_t size, File& output, JobProgress& progress) {
    CheckPayload(age_->Write(source, size, output, ChunkProgressOf(progress), StopOf(progress)), source, output);
  }

  const JobRequest& request_;
  std::optional<AgeWriter> age_;
  std::optional<SealedWriter> sealed_;
  Cipher* cipher_ = nullptr;
  PasswordDigest digest_{};
  ContainerHeader header_{};
};

// The source's times, read through the held handle.
platform::FileTimes TimesOf(const HeldSource& source) {
  const auto times = source.file->Times();
  if (!times) throw FileNotDone(ReasonOf(source.file->LastError()));
  return *times;
}

Outcome EncryptOne(const FileAt& file, const JobRequest& request, Encryption& encryption, JobProgress& progress,
                   JobReport& report) {
  auto source = HoldSource(file, request, report);
  if (!source) return Outcome::InUse;
  const platform::FileTimes times = TimesOf(*source);
  const ContainerStart start = ReadContainerStart(*source->file);
  source->file->Seek(0);
  if (IsContainerStart(start.bytes.data(), start.got)) {
    report.AlreadyDoneFiles.push_back(file.path);
    return Outcome::Skipped;
  }
  const fs::path beside = request.Age.Encrypt ? AgeEncryptedOutputPath(file.name) : EncryptedOutputPath(file.name);
  const bool leave = request.SourceAction == SourceFileAction::Leave;
  const OutputPlan plan = leave ? PlanBesideSource(file, beside, progress) : OutputPlan{file.name, true};

  const std::uint64_t size = source->identity.size;
  progress.SetFileRange(std::int64_t(size));
  auto output = StageOutput(file);
  output->SetFinalPermissions(source->identity.permissions);
  encryption.Write(*source->file, size, output->Output(), progress);

  if (!SourceUnchanged(file, *source)) KeepBoth(*output, beside, leave && plan.replace);
  if (leave) {
    CommitOrFail(*output, plan.finalName, plan.replace);
    return Outcome::Done;
  }
  ReplaceSource(file, *source, *output, beside, request.SourceAction, progress);
  if (request.KeepDate) {
    file.folder.SetLastWriteTime(file.name, times.lastWriteMs);
    if (times.creationMs) file.folder.SetCreationTime(file.name, *times.creationMs);
  }
  // The name's hidden mark follows what the name now holds: the container
  // is hidden when asked, whatever the source was.
  if (!file.folder.SetHidden(file.name, request.MarkHidden) && request.MarkHidden)
    report.Problems.push_back({file.path, Shown(file.path) + ": encrypted, but not marked hidden: the folder's "
                                                             "list of hidden names could not be written."});
  return Outcome::Done;
}

// ---- decryption ---------------------------------------------------------------

// The password's MD5 digest for the legacy containers of a decryption job:
// made only when the first of them is met, wiped when the job ends.
class LegacyDigest {
 public:
  explicit LegacyDigest(const std::string& password) : password_(password) {}
  ~LegacyDigest() { SecureFill(digest_, 0); }
  LegacyDigest(const LegacyDigest&) = delete;
  LegacyDigest& operator=(const LegacyDigest&) = delete;

  const PasswordDigest& Get() {
    if (!made_) digest_ = DigestOfPassword(password_);
    made_ = true;
    return digest_;
  }

 private:
  const std::string& password_;
  PasswordDigest digest_{};
  bool made_ = false;
};

// Writes the plaintext of an authenticated container whose header was opened.
void DecryptAuthenticated(File& source, const SealedReading& opened, File& output, JobProgress& progress,
                          std::uint64_t size) {
  source.Seek(aead::kHeaderSize);
  CheckPayload(opened.WritePlain(source, size - aead::kHeaderSize, output, ChunkProgressOf(progress)), source,
               output);
}

void DecryptLegacy(File& source, int index, File& output, const JobRequest& request,
                   CipherBank& ciphers, JobProgress& progress, std::uint64_t size) {
  Cipher& cipher = *ciphers.Component(index);
  cipher.SetupKeyFromText(request.PasswordText, Md5::Class_());
  KeyedScope keyed(cipher);
  source.Seek(kContainerOverhead);
  const std::uint64_t plainSize = size >= kContainerOverhead ? size - kContainerOverhead : 0;
  // The stream asks for the container's whole size, as it always has; the
  // transfer delivers no more than the ciphertext the container had when the
  // job began, so bytes appended meanwhile are never taken for ciphertext.
  const std::uint64_t read =
      StreamThrough(source, plainSize, output, progress, [&](ByteSource& in, ByteSink& out) {
        return cipher.DecipherStream(in, out, size);
      });
  CheckComplete(read, plainSize, source, output, plainSize);
}

// The steps after a container's header was opened, the same for every
// kind: the output planned beside the source, staged, written by
// writePlain, and given its name (or the source's).
template <class WritePlain>
Outcome WriteDecrypted(const FileAt& file, const JobRequest& request, const HeldSource& source,
                       const fs::path& beside, JobProgress& progress, WritePlain writePlain) {
  const bool leave = request.SourceAction == SourceFileAction::Leave;
  const OutputPlan plan = leave ? PlanBesideSource(file, beside, progress) : OutputPlan{file.name, true};

  auto output = StageOutput(file);
  output->SetFinalPermissions(source.identity.permissions);
  writePlain(output->Output());

  if (!SourceUnchanged(file, source)) KeepBoth(*output, beside, leave && plan.replace);
  if (leave) {
    CommitOrFail(*output, plan.finalName, plan.replace);
    return Outcome::Done;
  }
  ReplaceSource(file, source, *output, beside, request.SourceAction, progress);
  // The decrypted file that took the container's name is not hidden.
  file.folder.SetHidden(file.name, false);
  return Outcome::Done;
}

// An age file: the header read and its file key unwrapped (with the
// request's identities, or its password for a passphrase file) before any
// output is made, so that a file refused leaves nothing behind.
Outcome DecryptAge(const FileAt& file, const JobRequest& request, const HeldSource& source,
                   const AgeIdentities& identities, JobProgress& progress, JobReport& report) {
  File& input = *source.file;
  input.Seek(0);
  auto reading = AgeReading::Open(input, source.identity.size, identities, request.PasswordText, StopOf(progress));
  if (!reading) {
    report.BadPasswordFiles.push_back(file.path);
    return Outcome::Skipped;
  }
  return WriteDecrypted(file, request, source, AgeDecryptedOutputPath(file.name), progress, [&](File& output) {
    CheckPayload(reading->WritePlain(output, ChunkProgressOf(progress)), input, output);
  });
}

Outcome DecryptOne(const FileAt& file, const JobRequest& request, LegacyDigest& digest, CipherBank& ciphers,
                   SealedMasters& masters, const AgeIdentities& identities, JobProgress& progress,
                   JobReport& report) {
  auto source = HoldSource(file, request, report);
  if (!source) return Outcome::InUse;
  const std::uint64_t size = source->identity.size;
  progress.SetFileRange(std::int64_t(size));
  const ContainerStart start = ReadContainerStart(*source->file);
  if (IsAgeStart(start.bytes.data(), start.got))
    return DecryptAge(file, request, *source, identities, progress, report);
  if (!HasMarker(start.bytes.data(), start.got)) {
    report.AlreadyDoneFiles.push_back(file.path);
    return Outcome::Skipped;
  }
  // The header is checked before anything is written: a file the password
  // does not open leaves no trace.
  const bool authenticated = aead::HasAuthenticatedMarker(start.bytes.data(), start.got);
  std::optional<int> index;
  std::optional<SealedReading> opened;
  if (authenticated) {
    opened = SealedReading::Open(start, request, masters, StopOf(progress));
    if (!opened) {
      report.BadPasswordFiles.push_back(file.path);
      return Outcome::Skipped;
    }
  } else {
    PasswordDigest stored{};
    std::copy_n(start.bytes.begin() + kHeaderSize, kDigestSize, stored.begin());
    if (stored != digest.Get()) {
      report.BadPasswordFiles.push_back(file.path);
      return Outcome::Skipped;
    }
    ContainerHeader header{};
    std::copy_n(start.bytes.begin(), kHeaderSize, header.begin());
    index = ParseHeaderIndex(header);
    if (!index) {
      // No output and no source action: the container stays as it is.
      report.UnknownAlgorithmFiles.push_back(file.path);
      return Outcome::Skipped;
    }
  }
  return WriteDecrypted(file, request, *source, DecryptedOutputPath(file.name), progress, [&](File& output) {
    if (authenticated) {
      DecryptAuthenticated(*source->file, *opened, output, progress, size);
    } else {
      DecryptLegacy(*source->file, *index, output, request, ciphers, progress, size);
    }
  });
}

}  // namespace

aead::KdfParams KdfParamsOf(KeyStrength strength) {
  switch (strength) {
    case KeyStrength::Interactive: return aead::InteractiveParams();
    case KeyStrength::Sensitive: return aead::SensitiveParams();
    case KeyStrength::Moderate: break;
  }
  return aead::ModerateParams();
}

bool IsFileInUse(const fs::path& path) {
  if (!platform::FileExists(path)) return false;
  return !platform::CanOpenExclusively(path);
}

void EncryptFiles(const JobRequest& request, JobProgress& progress, CipherBank& ciphers,
                  JobReport& report) {
  Encryption encryption(request, ciphers);
  RunJob(JobKind::Encrypt, request, progress, report, [&](const FileAt& file) {
    return EncryptOne(file, request, encryption, progress, report);
  });
}

void DecryptFiles(const JobRequest& request, JobProgress& progress, CipherBank& ciphers,
                  JobReport& report) {
  LegacyDigest digest(request.PasswordText);
  SealedMasters masters;
  const AgeIdentities identities(request);
  RunJob(JobKind::Decrypt, request, progress, report, [&](const FileAt& file) {
    return DecryptOne(file, request, digest, ciphers, masters, identities, progress, report);
  });
}

}  // namespace quillock
