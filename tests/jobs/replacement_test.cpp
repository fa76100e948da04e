// The last steps of a job with Delete or Shred, each at an exact moment: the
// output is private while written, it has a visible name before the source
// is overwritten, and it takes the source's name only while that name still
// holds the source. A shred stopped midway names what it left.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "common/authenticated_format.h"
#include "common/system_only.h"
#include "common/temp_dir.h"
#include "jobs/jobs.h"
#include "jobs/removal.h"
#include "platform/staged_file.h"
#include "recording_progress.h"
#include "triggered_progress.h"

namespace quillock {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;
using testing::TriggeredProgress;

constexpr int kBlowfish = 0;
// Large enough for the wipe to report a pass in progress (every 480 KiB).
constexpr std::size_t kWipedSize = 1 << 20;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

JobReport RunJob(bool decrypt, const fs::path& file, int algorithm, SourceFileAction action, JobProgress& progress) {
  JobRequest request{{file}, "pw", algorithm, action, false, false, KeyStrength::Interactive};
  CipherBank ciphers;
  JobReport report;
  (decrypt ? DecryptFiles : EncryptFiles)(request, progress, ciphers, report);
  return report;
}

std::vector<std::uint8_t> DecryptedCopy(const fs::path& container, const fs::path& copy) {
  fs::copy_file(container, copy);
  testing::RecordingProgress progress;
  const JobReport report = RunJob(true, copy, 0, SourceFileAction::Delete, progress);
  EXPECT_TRUE(report.Empty());
  return testing::ReadFile(copy);
}

std::vector<fs::path> StagingFilesIn(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (platform::IsStagingName(entry.path().filename())) found.push_back(entry.path());
  return found;
}

// The source's name taken by another file while the source was shredded
// (mv Y X during the wipe): Y stays, whole, under X; the output keeps its
// own name beside it; the job says so.
TEST(Replacement, ANameTakenDuringTheShredKeepsBoth_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the job holds its source without delete sharing: nothing can take its name meanwhile");
  struct Case {
    bool decrypt;
    int algorithm;
    const char* output;
  };
  for (const Case& c : {Case{false, kBlowfish, "x.enc"}, Case{false, kAuthenticatedIndex, "x.enc"},
                        Case{true, kAuthenticatedIndex, "x.dec"}}) {
    if (c.algorithm == kAuthenticatedIndex && !aead::InThisBuild()) continue;
    SCOPED_TRACE(c.output + std::string(c.algorithm == kBlowfish ? " blowfish" : " aead"));
    TempDir dir;
    const fs::path x = dir / "x", y = dir / "y";
    const auto plain = testing::RandomBytes(kWipedSize, 3);
    testing::WriteFile(x, plain);
    testing::WriteFile(y, std::string("precious"));
    if (c.decrypt) {
      testing::RecordingProgress first;
      ASSERT_TRUE(RunJob(false, x, c.algorithm, SourceFileAction::Delete, first).Empty());
    }
    TriggeredProgress progress("Shredding: x", [&] { fs::rename(y, x); });
    const JobReport report = RunJob(c.decrypt, x, c.algorithm, SourceFileAction::Shred, progress);
    ASSERT_TRUE(progress.reached);
    EXPECT_EQ(testing::ReadFile(x), Bytes("precious"));
    const auto output = c.decrypt ? testing::ReadFile(dir / c.output) : DecryptedCopy(dir / c.output, dir / "copy");
    EXPECT_TRUE(output == plain);
    ASSERT_EQ(report.Problems.size(), 1u);
    EXPECT_EQ(report.Problems[0].Text, x.string() + (c.decrypt ? ": not decrypted" : ": not encrypted") +
                                           ", it was replaced during the job; both kept, the output is " + c.output + ".");
    EXPECT_TRUE(StagingFilesIn(dir.path()).empty());
  }
}

// With the usual name beside the source taken, a shredded source's output
// is under "x (2).enc" before a byte of the source is overwritten, and takes
// the source's name at the end.
TEST(Replacement, ATakenNameBesideTheSourceGivesTheOutputAVisibleVariant) {
  TempDir dir;
  const fs::path x = dir / "x";
  const auto plain = testing::RandomBytes(kWipedSize, 4);
  testing::WriteFile(x, plain);
  testing::WriteFile(dir / "x.enc", std::string("someone else's"));
  bool visibleDuringTheWipe = false;
  TriggeredProgress progress("Shredding: x", [&] {
    visibleDuringTheWipe = fs::exists(dir / "x (2).enc") && StagingFilesIn(dir.path()).empty();
  });
  const JobReport report = RunJob(false, x, kBlowfish, SourceFileAction::Shred, progress);
  EXPECT_TRUE(report.Empty()) << ::testing::PrintToString(progress.log);
  EXPECT_TRUE(visibleDuringTheWipe);
  EXPECT_EQ(testing::ReadFile(dir / "x.enc"), Bytes("someone else's"));
  EXPECT_FALSE(fs::exists(dir / "x (2).enc"));
  EXPECT_TRUE(DecryptedCopy(x, dir / "copy") == plain);
}

// While it is written an output is private and held by the job, whatever
// the source's permissions; it takes them when it is named.
TEST(Replacement, AnOutputIsPrivateAndHeldUntilItIsNamed_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("permission bits are the Linux side's");
  TempDir dir;
  const fs::path x = dir / "x";
  testing::WriteFile(x, testing::RandomBytes(3 * 8192, 5));
  fs::permissions(x, fs::perms(0644));
  fs::perms staging = fs::perms::unknown;
  bool held = false;
  class Watching final : public JobProgress {
   public:
    explicit Watching(std::function<void()> look) : look_(std::move(look)) {}
    void SetFilePosition(std::int64_t position) override {
      if (position > 0 && look_) std::exchange(look_, nullptr)();
    }

   private:
    std::function<void()> look_;
  } progress([&] {
    const auto found = StagingFilesIn(dir.path());
    ASSERT_EQ(found.size(), 1u);
    staging = fs::status(found[0]).permissions();
    std::error_code error;
    const auto folder = platform::Folder::Open(dir.path(), platform::LastStep::NoFollow, error);
    held = folder && platform::HeldByAJob(*folder, found[0].filename());
  });
  CipherBank ciphers;
  ciphers.SetProgressHandler([&](void*, std::int64_t done, std::int64_t) { progress.SetFilePosition(done); });
  JobRequest request{{x}, "pw", kBlowfish, SourceFileAction::Leave, false, false};
  JobReport report;
  EncryptFiles(request, progress, ciphers, report);
  EXPECT_TRUE(report.Empty());
  EXPECT_EQ(staging, fs::perms(0600));
  EXPECT_TRUE(held);
  EXPECT_EQ(fs::status(dir / "x.enc").permissions(), fs::perms(0644));
}

// Cancel during the wipe of a source: the source is named as partly
// overwritten, its output is kept beside it, and the job stops.
TEST(Replacement, ACancelledShredNamesThePartlyOverwrittenFile) {
  TempDir dir;
  const fs::path x = dir / "x";
  const auto plain = testing::RandomBytes(kWipedSize, 6);
  testing::WriteFile(x, plain);
  TriggeredProgress progress("Shredding: x", nullptr);
  progress.cancelAtTheMoment = true;
  const JobReport report = RunJob(false, x, kBlowfish, SourceFileAction::Shred, progress);
  EXPECT_TRUE(report.Cancelled);
  ASSERT_EQ(report.Problems.size(), 1u);
  EXPECT_EQ(report.Problems[0].Text, x.string() + ": partly overwritten, not deleted; the output is x.enc.");
  EXPECT_TRUE(fs::exists(x));
  EXPECT_FALSE(testing::ReadFile(x) == plain);
  EXPECT_TRUE(DecryptedCopy(dir / "x.enc", dir / "copy") == plain);

  // The Shred command's job: the file stays, named, and nothing after it is touched.
  testing::WriteFile(dir / "y", testing::RandomBytes(kWipedSize, 7));
  testing::WriteFile(dir / "z", std::string("untouched"));
  TriggeredProgress shred("Shredding: y", nullptr);
  shred.cancelAtTheMoment = true;
  JobReport shredded;
  ShredFiles({Selection({dir / "y", dir / "z"}), true}, shred, shredded);
  EXPECT_TRUE(shredded.Cancelled);
  EXPECT_EQ(shred.log, (std::vector<std::string>{"  " + (dir / "y").string() + ": partly overwritten, not deleted.",
                                                 "  Cancelled: 0 of 2 files done."}));
  EXPECT_TRUE(fs::exists(dir / "y"));
  EXPECT_EQ(testing::ReadFile(dir / "z"), Bytes("untouched"));
}

}  // namespace
}  // namespace quillock
