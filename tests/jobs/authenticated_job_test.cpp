// The authenticated format through the jobs: one key derivation per job,
// refusal of changed containers without touching them, and Cancel.
#include <gtest/gtest.h>

#include "aead/sealed_format.h"
#include "common/authenticated_format.h"
#include "common/temp_dir.h"
#include "jobs/container.h"
#include "jobs/jobs.h"
#include "recording_progress.h"

namespace quillock {
namespace {
namespace fs = std::filesystem;
using testing::RecordingProgress;
using testing::TempDir;

class AuthenticatedJob : public ::testing::Test {
 protected:
  void SetUp() override { QUILLOCK_NEEDS_AUTHENTICATED_FORMAT(); }
};

struct Run {
  RecordingProgress progress;
  JobReport report;
};

std::unique_ptr<Run> Job(bool decrypt, std::vector<fs::path> files, SourceFileAction action,
                         const std::string& password = "secret") {
  auto run = std::make_unique<Run>();
  JobRequest request{std::move(files), password, kAuthenticatedIndex, action, false, false,
                     KeyStrength::Interactive};
  CipherBank ciphers;
  if (decrypt) {
    DecryptFiles(request, run->progress, ciphers, run->report);
  } else {
    EncryptFiles(request, run->progress, ciphers, run->report);
  }
  return run;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::size_t FilesIn(const fs::path& folder) {
  return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST_F(AuthenticatedJob, RoundTripsUnderEverySourceAction) {
  for (SourceFileAction action : {SourceFileAction::Leave, SourceFileAction::Delete, SourceFileAction::Shred}) {
    TempDir dir;
    const auto plain = testing::RandomBytes(200000, 3);
    testing::WriteFile(dir / "f", plain);
    auto enc = Job(false, {dir / "f"}, action);
    EXPECT_TRUE(enc->report.Empty());
    const fs::path container = action == SourceFileAction::Leave ? dir / "f.enc" : dir / "f";
    const auto bytes = testing::ReadFile(container);
    ASSERT_GE(bytes.size(), aead::kHeaderSize);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "##$QA");
    EXPECT_EQ(bytes.size(), aead::kHeaderSize + aead::SealedSize(plain.size(), 16));
    auto dec = Job(true, {container}, action);
    EXPECT_TRUE(dec->report.Empty());
    const fs::path output = action == SourceFileAction::Leave ? dir / "f.dec" : dir / "f";
    EXPECT_EQ(testing::ReadFile(output), plain);
    EXPECT_EQ(dec->progress.file, 1);  // the end of the job fills the bar
  }
}

// Ten thousand files cost one derivation to encrypt and one to decrypt. In
// memory where the system has it: every file is synced, and ten thousand
// syncs on a disk take minutes without saying anything about the keys.
TEST_F(AuthenticatedJob, AFolderOfManyFilesDerivesItsKeyOnce) {
  const fs::path memory = "/dev/shm";
  TempDir dir(fs::is_directory(memory) ? memory : fs::temp_directory_path());
  std::vector<fs::path> files;
  for (int i = 0; i < 10000; ++i) {
    files.push_back(dir / ("f" + std::to_string(i)));
    testing::WriteFile(files.back(), std::to_string(i));
  }
  const std::uint64_t before = aead::DerivationCount();
  auto enc = Job(false, files, SourceFileAction::Delete);
  ASSERT_TRUE(enc->report.Empty());
  EXPECT_EQ(aead::DerivationCount(), before + 1);
  auto dec = Job(true, files, SourceFileAction::Delete);
  ASSERT_TRUE(dec->report.Empty());
  EXPECT_EQ(aead::DerivationCount(), before + 2);
  for (int i : {0, 4999, 9999}) EXPECT_EQ(testing::ReadFile(files[std::size_t(i)]).size(), std::to_string(i).size());
}

// Containers of two jobs have two salts: one decryption job derives each
// master once and opens every container with its own.
TEST_F(AuthenticatedJob, TheKeyCacheTellsSaltsApart) {
  TempDir dir;
  for (const char* name : {"a1", "a2", "b1"}) testing::WriteFile(dir / name, std::string(name));
  Job(false, {dir / "a1", dir / "a2"}, SourceFileAction::Delete);
  Job(false, {dir / "b1"}, SourceFileAction::Delete);
  const std::uint64_t before = aead::DerivationCount();
  auto dec = Job(true, {dir / "a1", dir / "b1", dir / "a2"}, SourceFileAction::Delete);
  EXPECT_TRUE(dec->report.Empty());
  EXPECT_EQ(aead::DerivationCount(), before + 2);
  for (const char* name : {"a1", "a2", "b1"}) EXPECT_EQ(testing::ReadFile(dir / name), Bytes(name));
}

// A changed container is refused before anything takes its place: the
// container stays byte for byte, no output is left, and the log names it.
TEST_F(AuthenticatedJob, ChangedContainersAreRefusedAndKept) {
  TempDir source;
  testing::WriteFile(source / "f", testing::RandomBytes(3 * 65536 + 100, 9));
  Job(false, {source / "f"}, SourceFileAction::Leave);
  const auto good = testing::ReadFile(source / "f.enc");
  const std::size_t chunk = 65536 + 16;
  const std::size_t payload = aead::kHeaderSize;

  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;
    bool looksLikeAWrongPassword;
  };
  const std::vector<Case> cases = {
      {"a header bit", [](auto& b) { b[20] ^= 1; }, true},
      {"a tag bit", [&](auto& b) { b[payload + chunk - 1] ^= 0x80; }, false},
      {"a ciphertext bit", [&](auto& b) { b[payload + 5] ^= 4; }, false},
      {"truncated in a chunk", [](auto& b) { b.resize(b.size() - 7); }, false},
      {"the last chunk removed", [&](auto& b) { b.resize(payload + 3 * chunk); }, false},
      {"two chunks swapped",
       [&](auto& b) {
         std::swap_ranges(b.begin() + long(payload), b.begin() + long(payload + chunk),
                          b.begin() + long(payload + chunk));
       },
       false},
      {"data appended", [](auto& b) { b.push_back(0); }, false},
  };
  for (const Case& c : cases) {
    for (SourceFileAction action : {SourceFileAction::Leave, SourceFileAction::Delete}) {
      SCOPED_TRACE(std::string(c.name) + (action == SourceFileAction::Leave ? " leave" : " delete"));
      TempDir dir;
      auto bytes = good;
      c.change(bytes);
      testing::WriteFile(dir / "f.enc", bytes);
      auto run = Job(true, {dir / "f.enc"}, action);
      EXPECT_EQ(testing::ReadFile(dir / "f.enc"), bytes);
      EXPECT_EQ(FilesIn(dir.path()), 1u);
      EXPECT_EQ(run->progress.messages, std::vector<std::string>{"Check message log for errors."});
      if (c.looksLikeAWrongPassword) {
        EXPECT_EQ(run->report.BadPasswordFiles.size(), 1u);
      } else {
        ASSERT_EQ(run->report.Problems.size(), 1u);
        EXPECT_EQ(run->progress.log.back(),
                  std::make_pair("  " + (dir / "f.enc").string() +
                                     ": not decrypted, the file is damaged or was changed.",
                                 1));
      }
    }
  }
}

TEST_F(AuthenticatedJob, AWrongPasswordCreatesNothing) {
  TempDir dir;
  testing::WriteFile(dir / "f", std::string("private"));
  Job(false, {dir / "f"}, SourceFileAction::Delete);
  const auto container = testing::ReadFile(dir / "f");
  auto run = Job(true, {dir / "f"}, SourceFileAction::Delete, "not the password");
  EXPECT_EQ(run->report.BadPasswordFiles, std::vector<fs::path>{dir / "f"});
  EXPECT_EQ(testing::ReadFile(dir / "f"), container);
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

// Cancel in the middle of the second of three files: the first stays done,
// the second's source is as it was with no partial output, the third is not
// reached, and the log says how far the job came.
class CancelDuringSecondFile final : public JobProgress {
 public:
  void SetCurrentText(const std::string& text) override { current = text; }
  void SetFilePosition(std::int64_t position) override { inSecond = current == "Encrypting: b" && position > 0; }
  bool CancelRequested() override { return inSecond; }
  void AppendLog(const std::string& text, int) override { log.push_back(text); }
  std::string current;
  bool inSecond = false;
  std::vector<std::string> log;
};

TEST_F(AuthenticatedJob, CancelLeavesTheFileInHandAsItWas) {
  // The legacy formats stop the same way: between two of their chunks.
  for (int algorithm : {kAuthenticatedIndex, 0, 7}) {
    SCOPED_TRACE(algorithm);
    TempDir dir;
    const auto big = testing::RandomBytes(4 * 65536, 5);
    for (const char* name : {"a", "b", "c"}) testing::WriteFile(dir / name, big);
    CancelDuringSecondFile progress;
    JobRequest request{{dir / "a", dir / "b", dir / "c"}, "pw", algorithm, SourceFileAction::Delete,
                       false, false, KeyStrength::Interactive};
    CipherBank ciphers;
    ciphers.SetProgressHandler([&](void*, std::int64_t done, std::int64_t) { progress.SetFilePosition(done); });
    JobReport report;
    EncryptFiles(request, progress, ciphers, report);
    EXPECT_TRUE(report.Cancelled);
    EXPECT_EQ(report.FilesDone, 1u);
    EXPECT_NE(testing::ReadFile(dir / "a"), big);
    EXPECT_EQ(testing::ReadFile(dir / "b"), big);
    EXPECT_EQ(testing::ReadFile(dir / "c"), big);
    EXPECT_EQ(FilesIn(dir.path()), 3u);
    EXPECT_EQ(progress.log, std::vector<std::string>{"  Cancelled: 1 of 3 files done."});
  }
}

}  // namespace
}  // namespace quillock
