/*
 * Decrypts containers in temporary folders and checks the plaintext, the output names, the hidden
 * mark and what the job reports. The containers come from the encrypt job itself, run first
 * through the same helper, and some are then cut or altered on disk. The encrypt and decrypt runs
 * share nothing but the files, since the helper gives each run its own ciphers, progress and
 * report. Tests that need the hidden option or their own progress object build the request
 * directly.
 */
#include <gtest/gtest.h>

#include "common/process.h"
#include "common/temp_dir.h"
#include "jobs/container.h"
#include "jobs/jobs.h"
#include "platform/filesystem.h"
#include "recording_progress.h"

namespace quillock {
namespace {
namespace fs = std::filesystem;
using testing::RecordingProgress;
using testing::TempDir;

struct Run {
  RecordingProgress progress;
  JobReport report;
};

std::unique_ptr<Run> Job(bool decrypt, std::vector<fs::path> files, SourceFileAction action,
                         const std::string& password = "secret", int algorithm = 0) {
  auto run = std::make_unique<Run>();
  // The fields are set by position; the two flags at the end are KeepDate and MarkHidden, both off
  // for the jobs run through this helper.
  JobRequest request{std::move(files), password, algorithm, action, false, false};
  CipherBank ciphers;
  if (decrypt) {
    DecryptFiles(request, run->progress, ciphers, run->report);
  } else {
    EncryptFiles(request, run->progress, ciphers, run->report);
  }
  return run;
}

TEST(DecryptJob, RoundTripsAcrossChunkAndBlockBoundaries) {
  // Sizes whose last request delivers nothing (mod 8192 of 0 or 8172..8191) included.
  for (int algorithm : {0, 7}) {
    // 7, 8 and 9 lie around Blowfish's 8-byte block. The others lie around the 8192-byte chunk,
    // counted with and without the 21 bytes of header and digest: a source of 8171 bytes gives a
    // container of exactly 8192, and 8172 is the first to go past it.
    for (std::size_t size : {0, 1, 7, 8, 9, 8171, 8172, 8191, 8192, 8193, 16384, 20000}) {
      TempDir dir;
      const auto plain = testing::RandomBytes(size, std::uint32_t(size + 1));
      testing::WriteFile(dir / "f", plain);
      Job(false, {dir / "f"}, SourceFileAction::Leave, "secret", algorithm);
      // No algorithm is passed, so the request says 0 even for a container made with 7. The
      // plaintext can come back only if the job takes the cipher from the container's header.
      auto run = Job(true, {dir / "f.enc"}, SourceFileAction::Leave);
      EXPECT_TRUE(run->report.Empty());
      EXPECT_EQ(testing::ReadFile(dir / "f.dec"), plain) << algorithm << " " << size;
    }
  }
}

TEST(DecryptJob, OutputNames) {
  EXPECT_EQ(DecryptedOutputPath("/d/report.doc.enc"), fs::path("/d/report.doc.dec"));
  // The ending is compared with case: ".enc" is replaced by ".dec", while ".ENC" counts as part of
  // the name and ".dec" is added after it.
  EXPECT_EQ(DecryptedOutputPath("/d/x.ENC"), fs::path("/d/x.ENC.dec"));
  EXPECT_EQ(DecryptedOutputPath("/d/report.doc"), fs::path("/d/report.doc.dec"));
  EXPECT_EQ(DecryptedOutputPath("/d/noext"), fs::path("/d/noext.dec"));
}

TEST(DecryptJob, DeleteGivesTheContainersNameToThePlaintext) {
  TempDir dir;
  const auto plain = testing::RandomBytes(3000);
  testing::WriteFile(dir / "report.doc", plain);
  Job(false, {dir / "report.doc"}, SourceFileAction::Leave);
  Job(true, {dir / "report.doc.enc"}, SourceFileAction::Delete);
  // The plaintext took the name of the container it was made from, so report.doc.enc now holds
  // plain bytes; the first job's Leave kept report.doc itself.
  EXPECT_EQ(testing::ReadFile(dir / "report.doc.enc"), plain);
  EXPECT_FALSE(fs::exists(dir / "report.doc.dec"));

  // An in-place container made hidden comes back under its own name, not hidden.
  TempDir dir2;
  testing::WriteFile(dir2 / "report.doc", plain);
  JobRequest request{{dir2 / "report.doc"}, "secret", 0, SourceFileAction::Delete, false, true};
  RecordingProgress progress;
  CipherBank ciphers;
  JobReport report;
  EncryptFiles(request, progress, ciphers, report);
  // An ASSERT, because the check below that the mark is gone would prove nothing if the container
  // had not been hidden first.
  ASSERT_TRUE(platform::GetAttributes(dir2 / "report.doc")->hidden);
  Job(true, {dir2 / "report.doc"}, SourceFileAction::Shred);
  EXPECT_EQ(testing::ReadFile(dir2 / "report.doc"), plain);
  EXPECT_FALSE(platform::GetAttributes(dir2 / "report.doc")->hidden);
  EXPECT_FALSE(fs::exists(dir2 / "report.doc.dec"));
}

TEST(DecryptJob, WrongPasswordAndTruncatedHeadersCreateNothing) {
  TempDir dir;
  testing::WriteFile(dir / "a", testing::RandomBytes(500));
  Job(false, {dir / "a"}, SourceFileAction::Delete);
  const auto container = testing::ReadFile(dir / "a");
  // Twelve bytes hold the marker, the two digits and 7 of the 16 digest bytes. There is no whole
  // digest to compare, and the job counts such a file among those with a bad password.
  testing::WriteFile(dir / "short", std::vector<std::uint8_t>(container.begin(), container.begin() + 12));
  ASSERT_TRUE(platform::SetHidden(dir / "a", true));
  auto run = Job(true, {dir / "a", dir / "short"}, SourceFileAction::Delete, "wrong");
  EXPECT_EQ(run->report.BadPasswordFiles.size(), 2u);
  EXPECT_EQ(testing::ReadFile(dir / "a"), container);
  // A file skipped keeps its hidden mark: only a file done changes the list.
  EXPECT_TRUE(platform::GetAttributes(dir / "a")->hidden);
  EXPECT_FALSE(fs::exists(dir / "a.dec"));
  EXPECT_FALSE(fs::exists(dir / "short.dec"));
  using Line = std::pair<std::string, int>;
  // Both files share one counted line, and the job shows a single message however many were
  // skipped.
  EXPECT_EQ(run->progress.log, (std::vector<Line>{{"  2 file(s) skiped because bad password.", 1}}));
  EXPECT_EQ(run->progress.messages, std::vector<std::string>{"Check message log for errors."});
}

TEST(DecryptJob, MixedSelectionReportsEachKind) {
  TempDir dir;
  testing::WriteFile(dir / "plain.txt", std::string("just text"));
  testing::WriteFile(dir / "c", testing::RandomBytes(100));
  Job(false, {dir / "c"}, SourceFileAction::Delete);
  testing::WriteFile(dir / "held", testing::RandomBytes(100));
  // The holder lives to the end of the test, so the file is still in use while the job below runs.
  testing::FileHolder holder(dir / "held", false);
  auto run = Job(true, {dir / "plain.txt", dir / "c", dir / "held"}, SourceFileAction::Leave);
  using Line = std::pair<std::string, int>;
  // Lines are grouped by cause, not by selection order: the file in use was selected last but is
  // logged first. The text file without a marker counts as already decrypted.
  EXPECT_EQ(run->progress.log, (std::vector<Line>{
                                   {"  1 file(s) skiped because file(s) in use.", 1},
                                   {"  1 file(s) skiped because file(s) already decrypted.", 0},
                               }));
  EXPECT_TRUE(fs::exists(dir / "c.dec"));
  EXPECT_FALSE(fs::exists(dir / "plain.txt.dec"));
}

TEST(DecryptJob, HeaderDigitsWithoutAnAlgorithmLeaveTheContainerAlone) {
  TempDir dir;
  testing::WriteFile(dir / "a", testing::RandomBytes(300));
  Job(false, {dir / "a"}, SourceFileAction::Delete);
  auto container = testing::ReadFile(dir / "a");
  // The password is right and the digest untouched, so only the digits can stop the job. "13" and
  // "99" are numbers without a cipher; "x1" and " 1" are not two digits, though a lenient parser
  // such as atoi would read " 1" as 1.
  for (std::string digits : {"13", "99", "x1", " 1"}) {
    container[3] = std::uint8_t(digits[0]);
    container[4] = std::uint8_t(digits[1]);
    testing::WriteFile(dir / "a", container);
    auto run = Job(true, {dir / "a"}, SourceFileAction::Delete);
    EXPECT_EQ(run->report.UnknownAlgorithmFiles, std::vector<fs::path>{dir / "a"}) << digits;
    EXPECT_EQ(testing::ReadFile(dir / "a"), container);
    EXPECT_FALSE(fs::exists(dir / "a.dec"));
    // Checked with ASSERT because the next line indexes the log.
    ASSERT_EQ(run->progress.log.size(), 1u);
    EXPECT_NE(run->progress.log[0].first.find((dir / "a").string()), std::string::npos);
    EXPECT_EQ(run->progress.messages.size(), 1u);
  }
}

TEST(DecryptJob, EmptyPasswordMatchesOnlyEmptyPasswordContainers) {
  TempDir dir;
  testing::WriteFile(dir / "a", testing::RandomBytes(40));
  testing::WriteFile(dir / "b", testing::RandomBytes(40));
  Job(false, {dir / "a"}, SourceFileAction::Leave, "");
  Job(false, {dir / "b"}, SourceFileAction::Leave, "x");
  auto run = Job(true, {dir / "a.enc", dir / "b.enc"}, SourceFileAction::Leave, "");
  EXPECT_TRUE(fs::exists(dir / "a.dec"));
  EXPECT_FALSE(fs::exists(dir / "b.dec"));
  EXPECT_EQ(run->report.BadPasswordFiles, std::vector<fs::path>{dir / "b.enc"});
}

TEST(DecryptJob, FileBarMaximumIsTheContainerSize) {
  TempDir dir;
  testing::WriteFile(dir / "a", testing::RandomBytes(1000));
  Job(false, {dir / "a"}, SourceFileAction::Delete);
  RecordingProgress progress;
  std::vector<std::int64_t> fileMaxima;
  struct Spy final : JobProgress {
    // A reference to the test's own vector, which is declared before the spy and so outlives it.
    std::vector<std::int64_t>& seen;
    explicit Spy(std::vector<std::int64_t>& s) : seen(s) {}
    void SetFileRange(std::int64_t maximum) override { seen.push_back(maximum); }
  } spy(fileMaxima);
  JobRequest request{{dir / "a"}, "secret", 0, SourceFileAction::Leave, false, false};
  CipherBank ciphers;
  JobReport report;
  DecryptFiles(request, spy, ciphers, report);
  // 1000 bytes of source plus 21 of header and digest make 1021, so the range counts the whole
  // container and not just the plaintext. The job then sets the range once more, to 1.
  EXPECT_EQ(fileMaxima, (std::vector<std::int64_t>{1021, 1}));
}

}  // namespace
}  // namespace quillock
