#include "jobs/jobs.h"

#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>

#include "aead/sealed_format.h"
#include "crypto/md5.h"
#include "jobs/container.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/pipelined_io.h"
#include "platform/staged_file.h"
#include "shred/wipe.h"

namespace quillock {
namespace fs = std::filesystem;
using platform::Access;
using platform::Disposition;
using platform::File;
using platform::FileIdentity;
using platform::Share;
using platform::StagedFile;

namespace {

enum class JobKind { Encrypt, Decrypt };

// ---- what ends one file early ------------------------------------------------

// The file is left as it was and named in the log with the reason; the job
// goes on with the next file.
struct FileNotDone {
  std::string reason;
};

// The front end asked to stop: the file in hand is left as it was.
struct JobCancelled {};

// The system's words for an error, as the log shows them.
std::string ReasonOf(const std::error_code& error) {
  return error ? error.message() : std::string("Input/output error");
}

// ---- progress ----------------------------------------------------------------

// The wipe reports on the job's file bar: three steps, one per pass.
class JobWipeDisplay final : public WipeDisplay {
 public:
  explicit JobWipeDisplay(JobProgress& progress) : progress_(progress) {}
  void PassStarted(int) override {}
  void PassReset(int, std::uint64_t) override {
    progress_.SetFileRange(3);
    progress_.SetFilePosition(0);
  }
  void PassProgress(int pass, std::uint64_t, const std::string& fileName) override {
    progress_.SetFilePosition(pass);
    progress_.SetCurrentText("Shredding: " + fileName + " (pass " + std::to_string(pass) + ")");
  }
  void PassFinished() override { progress_.SetFilePosition(3); }
  void ProcessEvents() override { progress_.ProcessEvents(); }
  bool CancelRequested() override { return progress_.CancelRequested(); }

 private:
  JobProgress& progress_;
};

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
  explicit KeyedScope(TCipher& cipher) : cipher_(cipher) {}
  ~KeyedScope() { cipher_.Wipe(); }

 private:
  TCipher& cipher_;
};

TCipher& ComponentFor(CipherBank& ciphers, int index) {
  if (!FindAlgorithm(index))
    throw std::invalid_argument("There is no algorithm with index " + std::to_string(index) + ".");
  return *ciphers.Component(index);
}

// ---- the source: examined once, held until its action is done ---------------

// The file a job works on, open and locked from the in-use test until the
// source action is done, so that a second job cannot take it in between, and
// with the identity it had when the job began.
struct HeldSource {
  std::unique_ptr<File> file;
  FileIdentity identity;
};

// Names the job never reads as a user's file: a link (the file it points to
// is not the one selected), anything but a regular file, the folder's list
// of hidden names (the job itself rewrites it), a job's own staging file.
void RefuseNonFiles(const fs::path& path) {
  switch (platform::KindOf(path)) {
    case platform::EntryKind::Link: throw FileNotDone{"it is a symbolic link"};
    case platform::EntryKind::Folder: throw FileNotDone{"it is a folder"};
    case platform::EntryKind::Other: throw FileNotDone{"it is not a regular file"};
    case platform::EntryKind::Missing: throw FileNotDone{"No such file or directory"};
    case platform::EntryKind::Unusable: throw FileNotDone{"its name cannot be looked up"};
    case platform::EntryKind::File: break;
  }
  if (path.filename() == ".hidden") throw FileNotDone{"it is the folder's list of hidden files"};
  if (platform::IsStagingName(path)) throw FileNotDone{"it is an unfinished output of a job"};
}

// The in-use test as the open itself: null when another process holds the
// file (the caller reports it as in use).
std::unique_ptr<HeldSource> HoldSource(const fs::path& path, const JobRequest& request,
                                       JobReport& report) {
  RefuseNonFiles(path);
  std::error_code error;
  auto file = File::Open(path, Access::Read, Share::None, Disposition::OpenExisting, error);
  if (!file) {
    if (error == std::errc::device_or_resource_busy) return nullptr;
    throw FileNotDone{ReasonOf(error)};
  }
  auto held = std::make_unique<HeldSource>();
  held->identity = file->Identity().value_or(FileIdentity{});
  held->file = std::move(file);
  // Deleting or shredding one name of a file with several leaves its bytes
  // readable under the others.
  if (request.SourceAction != SourceFileAction::Leave && held->identity.links > 1) {
    const std::string names = std::to_string(held->identity.links) + " names (hard links)";
    if (request.SkipMultiplyLinked)
      throw FileNotDone{"it has " + names + " and would stay readable under the others"};
    report.Warnings.push_back({path, path.string() + ": it has " + names +
                                         "; its bytes stay readable under the others."});
  }
  return held;
}

// The name must still be the file that was read, with the bytes that were
// read: a file replaced, grown or shrunk meanwhile keeps its place.
bool SourceUnchanged(const fs::path& path, const HeldSource& source) {
  const auto now = platform::IdentityOf(path);
  const auto open = source.file->Identity();
  return now && open && now->Unchanged(source.identity) && open->Unchanged(source.identity);
}

void ClearHiddenMark(const fs::path& path) {
  const auto attributes = platform::GetAttributes(path);
  if (attributes && attributes->hidden) platform::SetHidden(path, false);
}

// ---- the output: staged, then given its name -------------------------------

// Where a finished output goes and whether it may replace what is there.
struct OutputPlan {
  fs::path finalPath;
  // It may take the place of what has that name: the source itself (Delete,
  // Shred), or a file beside it that the user chose to replace (Leave).
  bool replace = false;
};

// Leave writes beside the source; a taken name is the user's to give up.
OutputPlan PlanBesideSource(const fs::path& beside, JobProgress& progress) {
  OutputPlan plan{beside};
  switch (platform::KindOf(beside)) {
    case platform::EntryKind::Missing: return plan;
    case platform::EntryKind::Other:
    case platform::EntryKind::Unusable:
    case platform::EntryKind::Folder:
    case platform::EntryKind::Link:
      throw FileNotDone{beside.filename().string() + " already exists and is not a regular file"};
    case platform::EntryKind::File: break;
  }
  if (progress.AskOverwrite(beside) == OverwriteChoice::Skip)
    throw FileNotDone{beside.filename().string() + " already exists"};
  plan.replace = true;
  return plan;
}

std::unique_ptr<StagedFile> StageOutput(const fs::path& source) {
  std::error_code error;
  auto staged = StagedFile::Create(source.parent_path(), error);
  if (!staged) throw FileNotDone{ReasonOf(error)};
  return staged;
}

// A name too long for the folder shows before any work is done.
void CheckNameFits(const fs::path& output) {
  std::error_code error;
  if (platform::KindOf(output, error) == platform::EntryKind::Unusable) throw FileNotDone{ReasonOf(error)};
}

void CommitOrFail(StagedFile& staged, const fs::path& finalPath, bool replace) {
  std::error_code error;
  if (!staged.Commit(finalPath, replace, error)) throw FileNotDone{ReasonOf(error)};
}

// Gives a finished output the name beside its source, or, when even that
// fails, leaves it under its staging name: after its source was touched, an
// output is never thrown away. Returns the name it now has.
std::string CommitOrKeep(StagedFile& output, const fs::path& beside, bool replace) {
  std::error_code error;
  if (output.CurrentPath() == beside || output.Commit(beside, replace, error))
    return beside.filename().string();
  output.Keep();
  return output.CurrentPath().filename().string();
}

// ---- the source action ------------------------------------------------------

// Delete: the output takes the source's name in one step, so at every moment
// one of the two holds the user's bytes. Shred: before the source's bytes
// are overwritten (through a handle checked to be the same file), the output
// is on the disk under the name beside the source, so that a crash during
// the wipe leaves it where the user finds it.
void ReplaceSource(const fs::path& path, const HeldSource& source, StagedFile& output,
                   const fs::path& beside, SourceFileAction action, JobProgress& progress) {
  if (action == SourceFileAction::Shred) {
    std::error_code error;
    if (!output.Sync(error)) throw FileNotDone{ReasonOf(error)};
    // A taken name beside the source leaves the output, synced, under its
    // staging name for the moment of the wipe.
    output.Commit(beside, false, error);
    try {
      JobWipeDisplay display(progress);
      const auto folder = platform::Folder::Open(path.parent_path(), platform::LastStep::Follow, error);
      if (!folder) throw std::system_error(error, "its folder cannot be opened");
      WipeContents(WipeTarget{*folder, path.filename(), source.identity}, display);
    } catch (const std::system_error& e) {
      // The source may be partly overwritten: the finished output stays.
      throw FileNotDone{std::string(e.what()) + "; the output is " + CommitOrKeep(output, beside, false)};
    }
  }
  std::error_code error;
  if (output.Commit(path, true, error)) return;
  if (action == SourceFileAction::Delete) throw FileNotDone{ReasonOf(error)};
  throw FileNotDone{ReasonOf(error) + "; the output is " + CommitOrKeep(output, beside, false)};
}

// The output of a file whose source changed meanwhile: both are kept, the
// output under the name beside the source.
[[noreturn]] void KeepBoth(StagedFile& output, const fs::path& beside, bool replace) {
  throw FileNotDone{"the file changed during the job, so it was kept; the output is " +
                    CommitOrKeep(output, beside, replace)};
}

// ---- the job loop -----------------------------------------------------------

enum class Outcome { Done, InUse, Skipped };

void ShowFileDone(JobProgress& progress, std::size_t i, std::size_t count, const std::string& name) {
  progress.SetOverallPosition(int(i + 1));
  progress.SetProcessedText("Processed " + std::to_string(i + 1) + " of " + std::to_string(count) +
                            " files");
  progress.SetCurrentText("Last File: " + name);
}

void StartJob(JobProgress& progress, std::size_t count, JobReport& report) {
  progress.Started();
  progress.SetOverallRange(int(count));
  progress.SetOverallPosition(0);
  progress.SetFilePosition(0);
  report.Clear();
}

void EndJob(JobKind kind, std::size_t count, const JobReport& report, JobProgress& progress) {
  progress.SetOverallPosition(int(count));
  progress.SetFileRange(1);
  progress.SetFilePosition(1);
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
    progress.AppendLog("  " + path.string() + ": not decrypted, its header names no known algorithm.", 1);
  for (const auto& problem : report.Problems) progress.AppendLog("  " + problem.Text, 1);
  for (const auto& warning : report.Warnings) progress.AppendLog("  " + warning.Text, 1);
  if (report.Cancelled)
    progress.AppendLog("  Cancelled: " + std::to_string(report.FilesDone) + " of " +
                           std::to_string(count) + " files done.",
                       0);
  progress.RefreshBrowser();
  if (!report.Empty()) progress.ShowMessage("Check message log for errors.");
}

std::string ProblemText(JobKind kind, const fs::path& path, const std::string& reason) {
  return path.string() + (kind == JobKind::Encrypt ? ": not encrypted, " : ": not decrypted, ") +
         reason + ".";
}

// Runs body for each path. A file the body could not finish is named in the
// log and the job goes on; a cancel ends the loop there; any other failure
// updates the file's texts, ends the job and is raised again.
template <class Body>
void RunJob(JobKind kind, const JobRequest& request, JobProgress& progress, JobReport& report,
            Body body) {
  const std::size_t count = request.FileList.size();
  StartJob(progress, count, report);
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path& path = request.FileList[i];
    const std::string name = path.filename().string();
    progress.SetCurrentText((kind == JobKind::Encrypt ? "Encrypting: " : "Decrypting: ") + name);
    if (progress.CancelRequested()) {
      report.Cancelled = true;
      break;
    }
    Outcome outcome;
    try {
      outcome = body(path);
    } catch (const FileNotDone& notDone) {
      report.Problems.push_back({path, ProblemText(kind, path, notDone.reason)});
      outcome = Outcome::Skipped;
    } catch (const JobCancelled&) {
      report.Cancelled = true;
      break;
    } catch (...) {
      ShowFileDone(progress, i, count, name);
      EndJob(kind, count, report, progress);
      throw;
    }
    if (outcome == Outcome::InUse) {
      report.InUseFiles.push_back(path);
      progress.SetOverallPosition(int(i + 1));
      continue;
    }
    if (outcome == Outcome::Done) ++report.FilesDone;
    ShowFileDone(progress, i, count, name);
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
  if (cancellable.Cancelled()) throw JobCancelled{};
  return read;
}

// An authenticated payload: progress per chunk, and the front end's stop.
aead::ChunkProgress ChunkProgressOf(JobProgress& progress) {
  return [&progress](std::uint64_t done) {
    progress.SetFilePosition(std::int64_t(done));
    return !progress.CancelRequested();
  };
}

// The reason a payload did not go through, in the log's words.
void CheckPayload(aead::PayloadStatus status, const File& source, const File& output) {
  switch (status) {
    case aead::PayloadStatus::Ok: return;
    case aead::PayloadStatus::Cancelled: throw JobCancelled{};
    case aead::PayloadStatus::Damaged: throw FileNotDone{"the file is damaged or was changed"};
    case aead::PayloadStatus::ReadFailed:
      throw FileNotDone{source.LastError() ? ReasonOf(source.LastError())
                                           : "the file changed during the job"};
    case aead::PayloadStatus::WriteFailed: throw FileNotDone{ReasonOf(output.LastError())};
  }
}

// What a legacy stream left: every byte read and written, or the reason not.
void CheckComplete(std::uint64_t read, std::uint64_t expectedRead, const File& source,
                   const File& output, std::uint64_t expectedWritten) {
  if (output.WriteFailed()) throw FileNotDone{ReasonOf(output.LastError())};
  if (read != expectedRead || output.BytesWritten() != expectedWritten)
    throw FileNotDone{source.LastError() ? ReasonOf(source.LastError())
                                         : "the file changed during the job"};
}

// ---- encryption ---------------------------------------------------------------

// What one encryption job shares between its files.
class Encryption {
 public:
  Encryption(const JobRequest& request, CipherBank& ciphers) : request_(request) {
    if (request.AlgorithmIndex == kAuthenticatedIndex) return;
    cipher_ = &ComponentFor(ciphers, request.AlgorithmIndex);
    digest_ = DigestOfPassword(request.PasswordText);
    header_ = MakeHeader(request.AlgorithmIndex);
  }

  // Writes the file's container into output; its source is read to the end.
  void Write(File& source, std::uint64_t size, File& output, JobProgress& progress) {
    if (!cipher_) return WriteAuthenticated(source, size, output, progress);
    cipher_->SetupKeyFromText(request_.PasswordText, TMD5::Class_());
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
  // One Argon2id run for the whole job, on the first file that needs it: all
  // the job's containers share its salt, each has its own nonce and keys.
  void WriteAuthenticated(File& source, std::uint64_t size, File& output, JobProgress& progress) {
    if (!master_) {
      sealedHeader_.kdf = KdfParamsOf(request_.Strength);
      sealedHeader_.salt = aead::RandomSalt();
      master_ = aead::DeriveMaster(request_.PasswordText, sealedHeader_.salt, sealedHeader_.kdf);
    }
    aead::Header header = sealedHeader_;
    header.nonce = aead::RandomNonce();
    const aead::FileKeys keys = aead::DeriveFileKeys(*master_, header.nonce);
    const aead::HeaderBytes bytes = aead::SealHeader(header, keys.header);
    output.Write(bytes.data(), bytes.size());
    CheckPayload(aead::SealPayload(source, size, output, keys.payload, header.chunkLog2,
                                   ChunkProgressOf(progress)),
                 source, output);
    if (output.WriteFailed()) throw FileNotDone{ReasonOf(output.LastError())};
  }

  const JobRequest& request_;
  TCipher* cipher_ = nullptr;
  PasswordDigest digest_{};
  ContainerHeader header_{};
  aead::Header sealedHeader_;
  std::optional<aead::SecretKey> master_;
};

Outcome EncryptOne(const fs::path& path, const JobRequest& request, Encryption& encryption,
                   JobProgress& progress, JobReport& report) {
  auto source = HoldSource(path, request, report);
  if (!source) return Outcome::InUse;
  ClearHiddenMark(path);
  const platform::FileTimes times = platform::ReadFileTimes(path);
  std::uint8_t start[3];
  const std::size_t got = source->file->Read(start, sizeof start);
  source->file->Seek(0);
  if (HasMarker(start, got)) {
    report.AlreadyDoneFiles.push_back(path);
    return Outcome::Skipped;
  }
  const fs::path beside = EncryptedOutputPath(path);
  const bool leave = request.SourceAction == SourceFileAction::Leave;
  if (leave) CheckNameFits(beside);
  const OutputPlan plan = leave ? PlanBesideSource(beside, progress) : OutputPlan{path, true};

  const std::uint64_t size = source->identity.size;
  progress.SetFileRange(std::int64_t(size));
  auto output = StageOutput(path);
  output->Output().SetPermissions(source->identity.permissions);
  encryption.Write(*source->file, size, output->Output(), progress);

  if (!SourceUnchanged(path, *source)) KeepBoth(*output, beside, leave && plan.replace);
  if (leave) {
    CommitOrFail(*output, plan.finalPath, plan.replace);
    return Outcome::Done;
  }
  ReplaceSource(path, *source, *output, beside, request.SourceAction, progress);
  if (request.KeepDate) {
    platform::SetLastWriteTime(path, times.lastWriteMs);
    if (times.creationMs) platform::SetCreationTime(path, *times.creationMs);
  }
  if (request.MarkHidden && !platform::SetHidden(path, true))
    report.Problems.push_back({path, path.string() + ": encrypted, but not marked hidden: the folder's "
                                                    "list of hidden names could not be written."});
  return Outcome::Done;
}

// ---- decryption ---------------------------------------------------------------

// Masters derived during one decryption job, by salt and cost: a folder of
// containers written by one job costs one derivation.
class MasterCache {
 public:
  const aead::SecretKey& For(const std::string& password, const aead::Header& header) {
    const Key key{header.salt, header.kdf.memoryKiB, header.kdf.passes, header.kdf.lanes};
    auto found = masters_.find(key);
    if (found == masters_.end())
      found = masters_.emplace(key, aead::DeriveMaster(password, header.salt, header.kdf)).first;
    return found->second;
  }

 private:
  using Key = std::tuple<aead::Salt, std::uint32_t, std::uint32_t, std::uint8_t>;
  std::map<Key, aead::SecretKey> masters_;
};

// What the first bytes of a container say, zeros where the file is shorter.
struct ContainerStart {
  std::array<std::uint8_t, aead::kHeaderSize> bytes{};
  std::size_t got = 0;
};

ContainerStart ReadStart(File& file) {
  ContainerStart start;
  start.got = file.Read(start.bytes.data(), start.bytes.size());
  return start;
}

// Writes the plaintext of an authenticated container; false when the
// password does not open its header.
bool DecryptAuthenticated(File& source, const ContainerStart& start, File& output,
                          const std::string& password, MasterCache& masters, JobProgress& progress,
                          std::uint64_t size) {
  aead::HeaderFault fault;
  const auto header = aead::ParseHeader(start.bytes.data(), start.got, fault);
  if (!header) throw FileNotDone{std::string(aead::DescribeHeaderFault(fault))};
  const aead::FileKeys keys = aead::DeriveFileKeys(masters.For(password, *header), header->nonce);
  if (!aead::HeaderAuthentic(start.bytes, keys.header)) return false;
  source.Seek(aead::kHeaderSize);
  CheckPayload(aead::OpenPayload(source, size - aead::kHeaderSize, output, keys.payload,
                                 header->chunkLog2, ChunkProgressOf(progress)),
               source, output);
  return true;
}

void DecryptLegacy(File& source, int index, File& output, const JobRequest& request,
                   CipherBank& ciphers, JobProgress& progress, std::uint64_t size) {
  TCipher& cipher = *ciphers.Component(index);
  cipher.SetupKeyFromText(request.PasswordText, TMD5::Class_());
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

Outcome DecryptOne(const fs::path& path, const JobRequest& request, const PasswordDigest& digest,
                   CipherBank& ciphers, MasterCache& masters, JobProgress& progress,
                   JobReport& report) {
  auto source = HoldSource(path, request, report);
  if (!source) return Outcome::InUse;
  ClearHiddenMark(path);
  const std::uint64_t size = source->identity.size;
  progress.SetFileRange(std::int64_t(size));
  const ContainerStart start = ReadStart(*source->file);
  if (!HasMarker(start.bytes.data(), start.got)) {
    report.AlreadyDoneFiles.push_back(path);
    return Outcome::Skipped;
  }
  const bool authenticated = aead::HasAuthenticatedMarker(start.bytes.data(), start.got);
  std::optional<int> index;
  if (!authenticated) {
    PasswordDigest stored{};
    std::copy_n(start.bytes.begin() + kHeaderSize, kDigestSize, stored.begin());
    if (stored != digest) {
      report.BadPasswordFiles.push_back(path);
      return Outcome::Skipped;
    }
    ContainerHeader header{};
    std::copy_n(start.bytes.begin(), kHeaderSize, header.begin());
    index = ParseHeaderIndex(header);
    if (!index) {
      // No output and no source action: the container stays as it is.
      report.UnknownAlgorithmFiles.push_back(path);
      return Outcome::Skipped;
    }
  }
  const fs::path beside = DecryptedOutputPath(path);
  const bool leave = request.SourceAction == SourceFileAction::Leave;
  if (leave) CheckNameFits(beside);
  const OutputPlan plan = leave ? PlanBesideSource(beside, progress) : OutputPlan{path, true};

  auto output = StageOutput(path);
  output->Output().SetPermissions(source->identity.permissions);
  if (authenticated) {
    if (!DecryptAuthenticated(*source->file, start, output->Output(), request.PasswordText, masters,
                              progress, size)) {
      report.BadPasswordFiles.push_back(path);
      return Outcome::Skipped;
    }
  } else {
    DecryptLegacy(*source->file, *index, output->Output(), request, ciphers, progress, size);
  }

  if (!SourceUnchanged(path, *source)) KeepBoth(*output, beside, leave && plan.replace);
  if (leave) {
    CommitOrFail(*output, plan.finalPath, plan.replace);
    return Outcome::Done;
  }
  ReplaceSource(path, *source, *output, beside, request.SourceAction, progress);
  ClearHiddenMark(path);
  return Outcome::Done;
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
  RunJob(JobKind::Encrypt, request, progress, report, [&](const fs::path& path) {
    return EncryptOne(path, request, encryption, progress, report);
  });
}

void DecryptFiles(const JobRequest& request, JobProgress& progress, CipherBank& ciphers,
                  JobReport& report) {
  const PasswordDigest digest = DigestOfPassword(request.PasswordText);
  MasterCache masters;
  RunJob(JobKind::Decrypt, request, progress, report, [&](const fs::path& path) {
    return DecryptOne(path, request, digest, ciphers, masters, progress, report);
  });
}

}  // namespace quillock
