#include "jobs/jobs.h"

#include <stdexcept>
#include <string>
#include <system_error>

#include "crypto/md5.h"
#include "jobs/container.h"
#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/pipelined_io.h"
#include "shred/wipe.h"

namespace quillock {
namespace fs = std::filesystem;
using platform::Access;
using platform::Disposition;
using platform::File;
using platform::Share;

namespace {

// The wipe reports on the job's file bar: three steps, one per pass.
class JobWipeDisplay final : public WipeDisplay {
 public:
  explicit JobWipeDisplay(JobProgress& progress) : progress_(progress) {}
  bool HonoursCancel() const override { return false; }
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

 private:
  JobProgress& progress_;
};

// Wipes a keyed component however the file's handling ends.
class KeyedScope {
 public:
  explicit KeyedScope(TCipher& cipher) : cipher_(cipher) {}
  ~KeyedScope() { cipher_.Wipe(); }

 private:
  TCipher& cipher_;
};

std::unique_ptr<File> OpenOrThrow(const fs::path& path, Access access, Share share,
                                  Disposition disposition) {
  std::error_code error;
  auto file = File::Open(path, access, share, disposition, error);
  if (!file) {
    const char* verb = disposition == Disposition::CreateAlways ? "create" : "open";
    throw std::system_error(error, std::string("Cannot ") + verb + " \"" + path.string() + "\"");
  }
  return file;
}

TCipher& ComponentFor(CipherBank& ciphers, int index) {
  if (!FindAlgorithm(index))
    throw std::invalid_argument("There is no algorithm with index " + std::to_string(index) + ".");
  return *ciphers.Component(index);
}

// Writes the last output of a file and makes it durable when the source is
// about to go: without this a power cut could leave neither copy.
bool Complete(File& output, std::uint64_t expected, bool sourceWillGo) {
  if (output.WriteFailed() || output.BytesWritten() != expected) return false;
  return !sourceWillGo || output.Flush();
}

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

enum class JobKind { Encrypt, Decrypt };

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
  progress.RefreshBrowser();
  if (!report.Empty()) progress.ShowMessage("Check message log for errors.");
}

// Runs body for each path; a failure updates the file's texts, ends the job
// and is raised again.
template <class Body>
void RunJob(JobKind kind, const JobRequest& request, JobProgress& progress, JobReport& report,
            Body body) {
  const std::size_t count = request.FileList.size();
  StartJob(progress, count, report);
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path& path = request.FileList[i];
    const std::string name = path.filename().string();
    progress.SetCurrentText((kind == JobKind::Encrypt ? "Encrypting: " : "Decrypting: ") + name);
    if (IsFileInUse(path)) {
      report.InUseFiles.push_back(path);
      progress.SetOverallPosition(int(i + 1));
      continue;
    }
    try {
      body(path);
    } catch (...) {
      ShowFileDone(progress, i, count, name);
      EndJob(kind, count, report, progress);
      throw;
    }
    ShowFileDone(progress, i, count, name);
  }
  EndJob(kind, count, report, progress);
}

// ---- encryption ------------------------------------------------------------

struct EncryptedFile {
  bool complete = false;
  platform::FileTimes times;
};

EncryptedFile EncryptOne(const fs::path& path, const JobRequest& request, const ContainerHeader& header,
                         const PasswordDigest& digest, TCipher& cipher, JobProgress& progress,
                         JobReport& report) {
  EncryptedFile result;
  auto source = OpenOrThrow(path, Access::Read, Share::ReadWrite, Disposition::OpenExisting);
  result.times = platform::ReadFileTimes(path);
  std::uint8_t start[3];
  const std::size_t got = source->Read(start, sizeof start);
  source->Seek(0);
  if (HasMarker(start, got)) {
    report.AlreadyDoneFiles.push_back(path);
    return result;
  }
  const std::uint64_t size = source->Size();
  progress.SetFileRange(std::int64_t(size));
  cipher.SetupKeyFromText(request.PasswordText, TMD5::Class_());
  KeyedScope keyed(cipher);
  auto container = OpenOrThrow(EncryptedOutputPath(path), Access::Write, Share::Read,
                               Disposition::CreateAlways);
  container->Write(header.data(), header.size());
  container->Write(digest.data(), digest.size());
  std::uint64_t read;
  {
    platform::PipelinedTransfer transfer(*source, size, *container);
    read = cipher.EncipherStream(transfer.Source(), transfer.Sink(), size);
    transfer.Finish();
  }
  result.complete = read == size &&
                    Complete(*container, kContainerOverhead + size,
                             request.SourceAction != SourceFileAction::Leave);
  return result;
}

// Delete or Shred: the container takes the source's name. Failures here
// leave the container beside the source under its ".enc" name.
void ReplaceSourceWithContainer(const fs::path& path, const JobRequest& request,
                                const platform::FileTimes& times, JobProgress& progress) {
  try {
    if (platform::FileExists(path)) RemoveSource(path, request.SourceAction, progress);
  } catch (...) {
  }
  const fs::path container = EncryptedOutputPath(path);
  if (!platform::FileExists(container) || !platform::RenameFile(container, path)) return;
  platform::SyncParentDirectory(path);
  if (request.KeepDate) {
    platform::SetLastWriteTime(path, times.lastWriteMs);
    if (times.creationMs) platform::SetCreationTime(path, *times.creationMs);
  }
  if (request.MarkHidden) platform::SetHidden(path, true);
}

// ---- decryption ------------------------------------------------------------

bool DecryptOne(const fs::path& path, const JobRequest& request, const PasswordDigest& digest,
                CipherBank& ciphers, JobProgress& progress, JobReport& report) {
  auto source = OpenOrThrow(path, Access::Read, Share::ReadWrite, Disposition::OpenExisting);
  const std::uint64_t size = source->Size();
  progress.SetFileRange(std::int64_t(size));
  ContainerHeader header{};
  PasswordDigest stored{};
  source->Read(header.data(), header.size());
  source->Read(stored.data(), stored.size());
  const std::optional<int> index = ParseHeaderIndex(header);
  if (!HasMarker(header.data(), header.size())) {
    report.AlreadyDoneFiles.push_back(path);
    return false;
  }
  if (stored != digest) {
    report.BadPasswordFiles.push_back(path);
    return false;
  }
  if (!index) {
    // No output and no source action: the container stays as it is.
    report.UnknownAlgorithmFiles.push_back(path);
    return false;
  }
  TCipher& cipher = *ciphers.Component(*index);
  cipher.SetupKeyFromText(request.PasswordText, TMD5::Class_());
  KeyedScope keyed(cipher);
  auto output = OpenOrThrow(DecryptedOutputPath(path), Access::Write, Share::Read,
                            Disposition::CreateAlways);
  const std::uint64_t plainSize = size >= kContainerOverhead ? size - kContainerOverhead : 0;
  std::uint64_t read;
  {
    platform::PipelinedTransfer transfer(*source, size, *output);
    read = cipher.DecipherStream(transfer.Source(), transfer.Sink(), size);
    transfer.Finish();
  }
  return read == plainSize &&
         Complete(*output, plainSize, request.SourceAction != SourceFileAction::Leave);
}

void ReplaceContainerWithOutput(const fs::path& path, const JobRequest& request, JobProgress& progress) {
  if (platform::FileExists(path)) RemoveSource(path, request.SourceAction, progress);
  const fs::path output = DecryptedOutputPath(path);
  if (platform::FileExists(output) && platform::RenameFile(output, path)) {
    platform::SyncParentDirectory(path);
    platform::SetHidden(path, false);
  }
}

}  // namespace

bool IsFileInUse(const fs::path& path) {
  if (!platform::FileExists(path)) return false;
  platform::SetArchiveOnly(path);
  return !platform::CanOpenExclusively(path);
}

void RemoveSource(const fs::path& path, SourceFileAction action, JobProgress& progress) {
  if (action == SourceFileAction::Delete) {
    platform::DeleteFile(path);
  } else if (action == SourceFileAction::Shred) {
    JobWipeDisplay display(progress);
    WipeFile(path, display);
  }
}

void EncryptFiles(const JobRequest& request, JobProgress& progress, CipherBank& ciphers,
                  JobReport& report) {
  TCipher& cipher = ComponentFor(ciphers, request.AlgorithmIndex);
  const PasswordDigest digest = DigestOfPassword(request.PasswordText);
  const ContainerHeader header = MakeHeader(request.AlgorithmIndex);
  RunJob(JobKind::Encrypt, request, progress, report, [&](const fs::path& path) {
    const EncryptedFile done = EncryptOne(path, request, header, digest, cipher, progress, report);
    if (done.complete && request.SourceAction != SourceFileAction::Leave)
      ReplaceSourceWithContainer(path, request, done.times, progress);
  });
}

void DecryptFiles(const JobRequest& request, JobProgress& progress, CipherBank& ciphers,
                  JobReport& report) {
  const PasswordDigest digest = DigestOfPassword(request.PasswordText);
  RunJob(JobKind::Decrypt, request, progress, report, [&](const fs::path& path) {
    const bool complete = DecryptOne(path, request, digest, ciphers, progress, report);
    if (complete && request.SourceAction != SourceFileAction::Leave)
      ReplaceContainerWithOutput(path, request, progress);
  });
}

}  // namespace quillock
