/*
 * Encrypts real files in temporary folders and checks the container's bytes, the names left on
 * disk, and the report, log and messages. Most tests go through Encrypt, which fills a request and
 * runs the job with a fresh CipherBank; those that must answer a question, watch the ciphers or
 * catch an exception build the request themselves. ExpectedRC4Container assembles a container
 * without the job, so the format is compared with a second construction. Sizes follow one rule
 * throughout: source length plus 5 header bytes and 16 digest bytes.
 */
#include <gtest/gtest.h>

#include "common/file_size_limit.h"
#include "common/process.h"
#include "common/system_only.h"
#include "common/temp_dir.h"
#include "crypto/md5.h"
#include "crypto/rc4.h"
#include "jobs/container.h"
#include "jobs/jobs.h"
#include "platform/filesystem.h"
#include "recording_progress.h"

namespace quillock {
namespace {
namespace fs = std::filesystem;
using testing::RecordingProgress;
using testing::TempDir;

constexpr int kRC4 = 7;
constexpr int kBlowfish = 0;

struct EncryptRun {
  RecordingProgress progress;
  JobReport report;
};

// The defaults describe the plainest job: Blowfish, date not kept, container not hidden. The
// result is returned even when files were skipped, since the job reports those instead of
// throwing.
std::unique_ptr<EncryptRun> Encrypt(std::vector<fs::path> files, SourceFileAction action,
                                    int algorithm = kBlowfish, bool keepDate = false, bool hidden = false,
                                    const std::string& password = "secret") {
  auto run = std::make_unique<EncryptRun>();
  JobRequest request;
  request.FileList = std::move(files);
  request.PasswordText = password;
  request.AlgorithmIndex = algorithm;
  request.SourceAction = action;
  request.KeepDate = keepDate;
  request.MarkHidden = hidden;
  CipherBank ciphers;
  EncryptFiles(request, run->progress, ciphers, run->report);
  return run;
}

// The container a conforming writer makes: header, digest, then the source
// enciphered in 8192-byte chunks from the first byte.
std::vector<std::uint8_t> ExpectedRC4Container(const std::vector<std::uint8_t>& plain,
                                               const std::string& password) {
  std::vector<std::uint8_t> out = {'#', '#', '$', '0', '7'};
  const PasswordDigest digest = DigestOfPassword(password);
  out.insert(out.end(), digest.begin(), digest.end());
  Rc4 rc4;
  // The digest has two uses: it is stored in the container for the password check, and its 16
  // bytes are the 128-bit RC4 key.
  rc4.SetupKey(digest.data(), 128, nullptr);
  // The cut is the same as the job's: 20000 bytes go as 8192, 8192 and 3616. The key is set up
  // once before the loop and not again for each chunk. An empty source skips the loop and leaves
  // the 21 bytes of header and digest.
  for (std::size_t pos = 0; pos < plain.size(); pos += 8192) {
    const std::size_t n = std::min<std::size_t>(8192, plain.size() - pos);
    std::vector<std::uint8_t> chunk(plain.begin() + long(pos), plain.begin() + long(pos + n));
    rc4.EncipherBuffer(chunk.data(), chunk.data(), n);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

TEST(EncryptJob, LeaveWritesTheContainerBesideTheSource) {
  TempDir dir;
  const auto plain = testing::RandomBytes(20000);
  testing::WriteFile(dir / "report.doc", plain);
  platform::SetAttributes(dir / "report.doc", {.readOnly = true, .hidden = true});
  // KeepDate and MarkHidden are both switched on here so that the checks below can show they have
  // no effect with Leave.
  auto run = Encrypt({dir / "report.doc"}, SourceFileAction::Leave, kRC4, true, true);
  EXPECT_EQ(testing::ReadFile(dir / "report.doc"), plain);
  EXPECT_EQ(testing::ReadFile(dir / "report.doc.enc"), ExpectedRC4Container(plain, "secret"));
  // Leave keeps the source as it was, its permissions and its hidden mark
  // too; the options play no part with Leave.
  EXPECT_TRUE(platform::GetAttributes(dir / "report.doc")->readOnly);
  EXPECT_TRUE(platform::GetAttributes(dir / "report.doc")->hidden);
  EXPECT_FALSE(platform::GetAttributes(dir / "report.doc.enc")->hidden);
  EXPECT_TRUE(run->report.Empty());
  EXPECT_TRUE(run->progress.log.empty());
  EXPECT_TRUE(run->progress.messages.empty());
  EXPECT_EQ(run->progress.processed, "Processed 1 of 1 files");
  EXPECT_EQ(run->progress.current, "Last File: report.doc");
  EXPECT_EQ(run->progress.refreshes, 1);
  EXPECT_TRUE(run->progress.finished);
}

TEST(EncryptJob, DeleteAndShredPutTheContainerUnderTheSourcesName) {
  for (auto action : {SourceFileAction::Delete, SourceFileAction::Shred}) {
    TempDir dir;
    const auto plain = testing::RandomBytes(20000, 3);
    testing::WriteFile(dir / "report.doc", plain);
    // The time has a part below the second, 456 ms, so a date kept only to whole seconds would
    // fail the comparison.
    const std::int64_t when = 1300000000456;
    platform::SetLastWriteTime(dir / "report.doc", when);
    // The two flags are KeepDate and MarkHidden; unlike with Leave, both must show on the
    // container that takes the source's name.
    Encrypt({dir / "report.doc"}, action, kRC4, true, true);
    EXPECT_FALSE(fs::exists(dir / "report.doc.enc"));
    EXPECT_EQ(testing::ReadFile(dir / "report.doc"), ExpectedRC4Container(plain, "secret"));
    EXPECT_EQ(platform::ReadFileTimes(dir / "report.doc").lastWriteMs, when);
    EXPECT_TRUE(platform::GetAttributes(dir / "report.doc")->hidden);
#ifdef _WIN32
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "only the container remains: hidden is an attribute of the file";
#else
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "only the container and the folder's hidden list remain";
#endif
  }
}

TEST(EncryptJob, EmptyFileGivesHeaderAndDigestOnly) {
  TempDir dir;
  testing::WriteFile(dir / "empty", std::string());
  Encrypt({dir / "empty"}, SourceFileAction::Delete);
  const auto container = testing::ReadFile(dir / "empty");
  // 5 header bytes and 16 digest bytes with nothing after them: an empty source gets no padding
  // block, even with a block cipher. The ASSERT also guards the read of the first five bytes
  // below.
  ASSERT_EQ(container.size(), 21u);
  EXPECT_EQ(std::string(container.begin(), container.begin() + 5), "##$00");
}

TEST(EncryptJob, HeaderDigitsFollowTheIndex) {
  // The index is written as two decimal digits with a leading zero, so the digest starts at offset
  // 5 for one-digit and two-digit indexes alike.
  EXPECT_EQ(MakeHeader(9), (ContainerHeader{'#', '#', '$', '0', '9'}));
  EXPECT_EQ(MakeHeader(12), (ContainerHeader{'#', '#', '$', '1', '2'}));
}

TEST(EncryptJob, IceContainersStillCarryTheWholeDigest) {
  TempDir dir;
  testing::WriteFile(dir / "a", testing::RandomBytes(100));
  Encrypt({dir / "a"}, SourceFileAction::Delete, 3, false, false, "pw");
  const auto container = testing::ReadFile(dir / "a");
  const PasswordDigest digest = DigestOfPassword("pw");
  EXPECT_EQ(std::string(container.begin(), container.begin() + 5), "##$03");
  // The comparison runs over all 16 digest bytes from offset 5, so a container that stored only a
  // part of the digest for this cipher would fail.
  EXPECT_TRUE(std::equal(digest.begin(), digest.end(), container.begin() + 5));
}

// A taken output name is the user's to give up: replaced when they say so,
// otherwise both files stay as they are and the file is named in the log.
TEST(EncryptJob, ATakenContainerNameIsReplacedOnlyWhenTheUserSaysSo) {
  for (OverwriteChoice answer : {OverwriteChoice::Skip, OverwriteChoice::Replace}) {
    TempDir dir;
    testing::WriteFile(dir / "a", testing::RandomBytes(100));
    // 5000 bytes cannot be mistaken for the new container, which is 100 + 21 = 121 bytes long, so
    // the size alone tells below which of the two is on disk.
    testing::WriteFile(dir / "a.enc", std::string(5000, 'x'));
    RecordingProgress progress;
    progress.overwriteAnswer = answer;
    CipherBank ciphers;
    JobReport report;
    JobRequest request{{dir / "a"}, "pw", kBlowfish, SourceFileAction::Leave, false, false};
    EncryptFiles(request, progress, ciphers, report);
    // The question is put once, and it names the output that is in the way, not the source.
    EXPECT_EQ(progress.askedToOverwrite, std::vector<fs::path>{dir / "a.enc"});
    const bool replaced = answer == OverwriteChoice::Replace;
    EXPECT_EQ(fs::file_size(dir / "a.enc"), replaced ? 121u : 5000u);
    // A refusal by the user is recorded as a problem with the source file, while a replacement
    // leaves no trace in the report.
    EXPECT_EQ(report.Problems.size(), replaced ? 0u : 1u);
    if (!replaced) {
      EXPECT_EQ(progress.log.back().first, "  " + (dir / "a").string() + ": not encrypted, a.enc already exists.");
    }
    // The folder holds a and a.enc after either answer, so no temporary output is left behind when
    // the user declines.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  }
}

TEST(EncryptJob, SkippedFilesAreLoggedInOrderWithOneNotice) {
  TempDir dir;
  // The holders are kept in a vector that outlives the loop; one declared inside it would release
  // its file before the job starts.
  std::vector<std::unique_ptr<testing::FileHolder>> holders;
  std::vector<fs::path> files;
  for (std::string name : {"held1", "held2", "held3"}) {
    testing::WriteFile(dir / name, std::string("busy"));
    holders.push_back(std::make_unique<testing::FileHolder>(dir / name, false));
    files.push_back(dir / name);
  }
  // A legacy container's header and digest: skipped as already encrypted.
  testing::WriteFile(dir / "marked", std::string("##$05") + std::string(16, 'd') + "tail.");
  testing::WriteFile(dir / "two", std::string("##"));
  files.push_back(dir / "marked");
  files.push_back(dir / "two");
  auto run = Encrypt(files, SourceFileAction::Delete);
  EXPECT_EQ(run->report.InUseFiles.size(), 3u);
  EXPECT_EQ(run->report.AlreadyDoneFiles, std::vector<fs::path>{dir / "marked"});
  using Line = std::pair<std::string, int>;
  // Files are counted by cause, with those in use first. The three held files make one line, and
  // the file of two bytes appears in none because it was encrypted.
  EXPECT_EQ(run->progress.log, (std::vector<Line>{
                                   {"  3 file(s) skiped because file(s) in use.", 1},
                                   {"  1 file(s) skiped because file(s) already encrypted.", 0},
                               }));
  EXPECT_EQ(run->progress.messages, std::vector<std::string>{"Check message log for errors."});
  EXPECT_EQ(testing::ReadFile(dir / "held1").size(), 4u);
  // 5 header bytes, 16 digest bytes and the 5 of "tail." make 26; encrypting it again would have
  // given 47.
  EXPECT_EQ(testing::ReadFile(dir / "marked").size(), 26u);
  // A two-byte file is never taken for a container: it was encrypted in place.
  EXPECT_EQ(fs::file_size(dir / "two"), 23u);
  // The overall position counts skipped files as well: three in use, one already encrypted and one
  // done.
  EXPECT_EQ(run->progress.overall, 5);
}

TEST(EncryptJob, ProgressFollowsEveryChunk) {
  TempDir dir;
  testing::WriteFile(dir / "f", testing::RandomBytes(2 * 8192 + 100));
  std::vector<std::int64_t> positions;
  RecordingProgress progress;
  CipherBank ciphers;
  // The handler is set on the bank before the job starts. The total it receives is the length of
  // the source, 16484, without the 21 bytes of header and digest.
  ciphers.SetProgressHandler([&](void*, std::int64_t done, std::int64_t total) {
    positions.push_back(done);
    EXPECT_EQ(total, 2 * 8192 + 100);
  });
  JobRequest request{{dir / "f"}, "pw", kBlowfish, SourceFileAction::Leave, false, false};
  JobReport report;
  EncryptFiles(request, progress, ciphers, report);
  // The handler is called after each chunk with the running sum, and the short last chunk adds its
  // own 100 bytes rather than a full 8192.
  EXPECT_EQ(positions, (std::vector<std::int64_t>{8192, 16384, 16484}));
  EXPECT_EQ(fs::file_size(dir / "f.enc"), 2 * 8192 + 100 + 21u);
}

// A file the job cannot read is named with the system's reason; the job
// goes on with the others.
TEST(EncryptJob, AMissingFileIsNamedAndTheJobGoesOn) {
  TempDir dir;
  testing::WriteFile(dir / "a", testing::RandomBytes(10));
  RecordingProgress progress;
  CipherBank ciphers;
  JobReport report;
  // The missing file comes first, so the container found under a's name shows that the job went on
  // after the failure.
  JobRequest request{{dir / "missing", dir / "a"}, "pw", kBlowfish, SourceFileAction::Delete, false, false};
  EncryptFiles(request, progress, ciphers, report);
  EXPECT_TRUE(progress.finished);
  // A file that failed still counts as processed, so the text reaches the full number.
  EXPECT_EQ(progress.processed, "Processed 2 of 2 files");
  EXPECT_EQ(testing::ReadFile(dir / "a").size(), 31u);
  EXPECT_EQ(progress.log, (std::vector<std::pair<std::string, int>>{
                              {"  " + (dir / "missing").string() +
                                   ": not encrypted, No such file or directory.",
                               1}}));
  EXPECT_EQ(progress.messages, std::vector<std::string>{"Check message log for errors."});
}

// A full disk: the source stays, no partial output is left, and the log says why.
TEST(EncryptJob, AShortWriteKeepsTheSourceAndLeavesNoPartialOutput_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("a per-process file size limit fills the disk");
  for (SourceFileAction action : {SourceFileAction::Leave, SourceFileAction::Delete}) {
    TempDir dir;
    const auto plain = testing::RandomBytes(50000);
    testing::WriteFile(dir / "big", plain);
    std::unique_ptr<EncryptRun> run;
    {
      // The limit is set after the 50000-byte source is written, which would itself exceed it, and
      // is lifted at the end of the block before the checks. The container would need 50021 bytes,
      // so the write fails partway.
      testing::FileSizeLimit full(30000);
      run = Encrypt({dir / "big"}, action);
    }
    EXPECT_EQ(testing::ReadFile(dir / "big"), plain);
    // One entry means the source alone: neither a partial a container nor a temporary file
    // remains, whichever source action was asked for.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    ASSERT_EQ(run->report.Problems.size(), 1u);
    // The reason is the system's text for a file over the size limit; a disk that is really full
    // would give a different one.
    EXPECT_EQ(run->report.Problems[0].Text, (dir / "big").string() + ": not encrypted, File too large.");
    EXPECT_EQ(run->progress.messages, std::vector<std::string>{"Check message log for errors."});
  }
}

TEST(EncryptJob, AnIndexWithoutACipherIsRefusedBeforeAnyFile) {
  TempDir dir;
  testing::WriteFile(dir / "a", testing::RandomBytes(10));
  RecordingProgress progress;
  CipherBank ciphers;
  JobReport report;
  JobRequest request{{dir / "a"}, "pw", 14, SourceFileAction::Delete, false, false};
  // An index without a cipher is an error of the caller, so it is thrown instead of being put in
  // the report. It is checked before the progress object is told of a start, which is why started
  // must still be false.
  EXPECT_THROW(EncryptFiles(request, progress, ciphers, report), std::invalid_argument);
  EXPECT_FALSE(progress.started);
  EXPECT_FALSE(fs::exists(dir / "a.enc"));
}

}  // namespace
}  // namespace quillock

namespace quillock {
namespace {

// A file with a second name keeps its bytes under it whatever the source
// action does: the window's job goes on and says so; the command line's
// skips the file.
TEST(EncryptJob, AFileWithOtherNamesIsNamedOrSkipped_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("hard links are made here on the Linux file system; Wine's are not checked");
  for (bool skip : {false, true}) {
    TempDir dir;
    const auto plain = testing::RandomBytes(100);
    testing::WriteFile(dir / "a", plain);
    // Both names now lead to the same bytes. The container must therefore be a new file that takes
    // over the name a; writing into the old one would change what other holds.
    fs::create_hard_link(dir / "a", dir / "other");
    RecordingProgress progress;
    CipherBank ciphers;
    JobReport report;
    JobRequest request{{dir / "a"}, "pw", kBlowfish, SourceFileAction::Delete, false, false};
    request.SkipMultiplyLinked = skip;
    EncryptFiles(request, progress, ciphers, report);
    EXPECT_EQ(testing::ReadFile(dir / "other"), plain);
    // Compares two truth values: a still holds the plaintext exactly when the job was told to skip
    // files with several names.
    EXPECT_EQ(testing::ReadFile(dir / "a") == plain, skip);
    // A skipped file is a problem because it was not encrypted; one that was encrypted gets a
    // warning, since its plaintext can still be read under the other name. Both cases lead to the
    // same message.
    EXPECT_EQ(report.Problems.size(), skip ? 1u : 0u);
    EXPECT_EQ(report.Warnings.size(), skip ? 0u : 1u);
    EXPECT_EQ(progress.messages, std::vector<std::string>{"Check message log for errors."});
    if (!skip) {
      EXPECT_EQ(progress.log.back().first,
                "  " + (dir / "a").string() + ": it has 2 names (hard links); its bytes stay readable under the others.");
    }
  }
}

}  // namespace
}  // namespace quillock
