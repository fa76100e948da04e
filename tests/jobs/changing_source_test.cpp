// Sources that change while a job works on them, changed from inside the
// job's own progress events so that the moment is exact: the job must keep
// what the user has, never delete or shred a file it did not read, and never
// follow a link put in a file's place.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "common/authenticated_format.h"
#include "common/process.h"
#include "common/system_only.h"
#include "common/temp_dir.h"
#include "jobs/jobs.h"
#include "recording_progress.h"

namespace quillock {
namespace {
namespace fs = std::filesystem;
using testing::RecordingProgress;
using testing::TempDir;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Runs a job whose first progress event (of either format) runs change once.
JobReport RunChanging(bool decrypt, std::vector<fs::path> files, int algorithm, SourceFileAction action,
                      std::function<void()> change, RecordingProgress& progress) {
  class Changing final : public JobProgress {
   public:
    Changing(RecordingProgress& inner, std::function<void()> change) : inner_(inner), change_(std::move(change)) {}
    void SetFilePosition(std::int64_t position) override {
      if (position > 0 && change_) std::exchange(change_, nullptr)();
    }
    void SetCurrentText(const std::string& text) override { inner_.SetCurrentText(text); }
    void AppendLog(const std::string& text, int picture) override { inner_.AppendLog(text, picture); }
    void ShowMessage(const std::string& text) override { inner_.ShowMessage(text); }

   private:
    RecordingProgress& inner_;
    std::function<void()> change_;
  } changing(progress, std::move(change));
  JobRequest request{std::move(files), "pw", algorithm, action, false, false, KeyStrength::Interactive};
  CipherBank ciphers;
  ciphers.SetProgressHandler([&](void*, std::int64_t done, std::int64_t) { changing.SetFilePosition(done); });
  JobReport report;
  if (decrypt) {
    DecryptFiles(request, changing, ciphers, report);
  } else {
    EncryptFiles(request, changing, ciphers, report);
  }
  return report;
}

void Append(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

// Replaced by a new file (a save through a temporary name), grown, shrunk:
// the user's newest bytes stay under the name; what was read stays beside.
TEST(ChangingSource, AChangedSourceIsKeptAndItsOutputBesideIt_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the job holds its source without write or delete sharing: no one can change it meanwhile");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    // A shrunk file read to its end before it shrank keeps its output; one
    // that shrank first cannot be read in full, and nothing is beside it.
    bool outputKept;
  };
  const std::vector<Case> cases = {
      {"replaced", [](const fs::path& p) {
         testing::WriteFile(p.string() + ".new", std::string("NEW"));
         fs::rename(p.string() + ".new", p);
       }, true},
      {"grown", [](const fs::path& p) { Append(p, "APPENDED"); }, true},
      {"shrunk", [](const fs::path& p) { fs::resize_file(p, 1000); }, false},
  };
  for (int algorithm : {kAuthenticatedIndex, 0, 7}) {
    // A build without the authenticated format checks the legacy ones alone.
    if (algorithm == kAuthenticatedIndex && !aead::InThisBuild()) continue;
    for (SourceFileAction action : {SourceFileAction::Delete, SourceFileAction::Shred}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " algorithm " + std::to_string(algorithm));
        TempDir dir;
        const fs::path doc = dir / "doc";
        const auto plain = testing::RandomBytes(3 * 65536, 7);
        testing::WriteFile(doc, plain);
        RecordingProgress progress;
        const JobReport report = RunChanging(false, {doc}, algorithm, action, [&] { c.change(doc); }, progress);
        ASSERT_EQ(report.Problems.size(), 1u);
        EXPECT_NE(report.Problems[0].Text.find("changed during the job"), std::string::npos)
            << report.Problems[0].Text;
        EXPECT_EQ(progress.messages, std::vector<std::string>{"Check message log for errors."});
        EXPECT_NE(testing::ReadFile(doc), plain);
        if (c.name == std::string("replaced")) {
          EXPECT_EQ(testing::ReadFile(doc), Bytes("NEW"));
        }
        if (!fs::exists(dir / "doc.enc")) {
          EXPECT_FALSE(c.outputKept);
          continue;
        }
        // What was read decrypts back to the bytes the job began with.
        RecordingProgress back;
        JobRequest request{{dir / "doc.enc"}, "pw", 0, SourceFileAction::Leave, false, false};
        CipherBank ciphers;
        JobReport decrypted;
        DecryptFiles(request, back, ciphers, decrypted);
        EXPECT_TRUE(decrypted.Empty());
        EXPECT_EQ(testing::ReadFile(dir / "doc.dec"), plain);
      }
    }
  }
}

// A container replaced while it is decrypted keeps its place too.
TEST(ChangingSource, AReplacedContainerIsKept_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the job holds its source without write or delete sharing: no one can change it meanwhile");
  QUILLOCK_NEEDS_AUTHENTICATED_FORMAT();
  TempDir dir;
  const auto plain = testing::RandomBytes(3 * 65536, 8);
  testing::WriteFile(dir / "doc", plain);
  RecordingProgress first;
  RunChanging(false, {dir / "doc"}, kAuthenticatedIndex, SourceFileAction::Delete, nullptr, first);
  RecordingProgress progress;
  const JobReport report = RunChanging(true, {dir / "doc"}, kAuthenticatedIndex, SourceFileAction::Delete,
                                       [&] {
                                         testing::WriteFile(dir / "new", std::string("NEW"));
                                         fs::rename(dir / "new", dir / "doc");
                                       },
                                       progress);
  ASSERT_EQ(report.Problems.size(), 1u);
  EXPECT_EQ(testing::ReadFile(dir / "doc"), Bytes("NEW"));
  EXPECT_EQ(testing::ReadFile(dir / "doc.dec"), plain);
}

// A folder job with Shred: an entry swapped for a link to a file outside
// the folder after the folder was listed is refused, and the file outside
// keeps its bytes.
TEST(ChangingSource, ALinkSwappedInIsNeverFollowed_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("a symbolic link needs a privilege on Windows, and Wine cannot make one");
  QUILLOCK_NEEDS_AUTHENTICATED_FORMAT();
  TempDir dir;
  fs::create_directories(dir / "sel");
  fs::create_directories(dir / "out");
  testing::WriteFile(dir / "out/t", std::string("precious"));
  testing::WriteFile(dir / "sel/a", testing::RandomBytes(3 * 65536, 1));
  testing::WriteFile(dir / "sel/z", std::string("z"));
  RecordingProgress progress;
  const JobReport report = RunChanging(false, {dir / "sel/a", dir / "sel/z"}, kAuthenticatedIndex,
                                       SourceFileAction::Shred,
                                       [&] {
                                         fs::remove(dir / "sel/z");
                                         fs::create_symlink("../out/t", dir / "sel/z");
                                       },
                                       progress);
  EXPECT_EQ(testing::ReadFile(dir / "out/t"), Bytes("precious"));
  EXPECT_TRUE(fs::is_symlink(dir / "sel/z"));
  ASSERT_EQ(report.Problems.size(), 1u);
  EXPECT_EQ(report.Problems[0].Text, (dir / "sel/z").string() + ": not encrypted, it is a symbolic link.");
  EXPECT_EQ(report.FilesDone, 1u);
}

// While one job holds a file, a second process finds it in use: the two
// can never both take it.
TEST(ChangingSource, ASecondProcessFindsTheFileInUse) {
  QUILLOCK_NEEDS_AUTHENTICATED_FORMAT();
  TempDir dir;
  testing::WriteFile(dir / "pw", std::string("pw\n"));
  testing::WriteFile(dir / "doc", testing::RandomBytes(3 * 65536, 2));
  testing::RunResult second;
  RecordingProgress progress;
  const JobReport report =
      RunChanging(false, {dir / "doc"}, kAuthenticatedIndex, SourceFileAction::Delete,
                  [&] {
                    second = testing::Run({QUILLOCK_CLI_PATH, "encrypt", "-q", "-s", "delete", "--kdf",
                                           "interactive", "--password-file", (dir / "pw").string(),
                                           (dir / "doc").string()});
                  },
                  progress);
  EXPECT_TRUE(report.Empty());
  EXPECT_EQ(second.exitCode, 1) << second.err;
  EXPECT_NE(second.err.find("1 file(s) skiped because file(s) in use."), std::string::npos) << second.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace quillock
