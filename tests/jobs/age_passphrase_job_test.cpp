// Jobs to an age passphrase (c2sp.org/age), whose scrypt runs are the whole
// cost of a folder of small files: the stanzas made ahead on spare cores
// still give every file its own salt and file key, a job pays for no run it
// does not use, Cancel ends the wait for a run at once and leaves nothing
// behind, runs left behind end unseen and harm nothing, and a run the
// machine cannot give its memory fails only its file.
#include <gtest/gtest.h>

#include "jobs/age_container.h"

#if QUILLOCK_AGE_IN_BUILD
#include <functional>
#include <map>
#include <set>
#include <string>

#include "age/age_file.h"
#include "age/age_test_support.h"
#include "common/process.h"
#include "common/system_only.h"
#include "common/temp_dir.h"
#include "jobs/job_steps.h"
#include "jobs/jobs.h"
#include "jobs/stream_job.h"
#include "recording_progress.h"
#ifndef _WIN32
#include "common/age_peer.h"
#endif

namespace quillock {
namespace {
namespace fs = std::filesystem;
using age::testing::WaitForScryptRunsToEnd;
using testing::RecordingProgress;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

constexpr char kPassphrase[] = "a folder's worth of stanzas";

struct Run {
  RecordingProgress progress;
  JobReport report;
};

JobRequest PassphraseRequest(Selection files, SourceFileAction action) {
  JobRequest request;
  request.FileList = std::move(files);
  request.PasswordText = kPassphrase;
  request.SourceAction = action;
  request.Age.Encrypt = true;
  return request;
}

// A job to the passphrase; cancelAfterPolls as RecordingProgress takes it
// (the job asks once before each file, then while it waits for a run).
std::unique_ptr<Run> Encrypt(Selection files, SourceFileAction action = SourceFileAction::Leave,
                             int cancelAfterPolls = -1) {
  auto run = std::make_unique<Run>();
  run->progress.cancelAfterPolls = cancelAfterPolls;
  CipherBank ciphers;
  EncryptFiles(PassphraseRequest(std::move(files), action), run->progress, ciphers, run->report);
  return run;
}

std::unique_ptr<Run> Decrypt(Selection files, SourceFileAction action = SourceFileAction::Leave,
                             int cancelAfterPolls = -1) {
  auto run = std::make_unique<Run>();
  run->progress.cancelAfterPolls = cancelAfterPolls;
  JobRequest request = PassphraseRequest(std::move(files), action);
  request.Age.Encrypt = false;
  CipherBank ciphers;
  DecryptFiles(request, run->progress, ciphers, run->report);
  return run;
}

std::string Problems(const JobReport& report) {
  std::string text;
  for (const auto& problem : report.Problems) text += problem.Text + "\n";
  return text;
}

// The age file's only stanza, and the file key the passphrase opens in it.
struct Sealed {
  age::Stanza stanza;
  std::string fileKey;
};

Sealed SealedIn(const fs::path& file) {
  const Bytes bytes = testing::ReadFile(file);
  MemorySource source(bytes.data(), bytes.size());
  const age::FileReader reader(source);
  const age::FileKey key = reader.Unwrap(kPassphrase);
  return {reader.header().stanzas.front(), std::string(reinterpret_cast<const char*>(key.data()), key.size())};
}

// Every name under folder with its bytes: what a job left behind, staging
// files included.
// plain as one stream encrypted to the passphrase, nothing asking to stop.
Bytes StreamedToPassphrase(const Bytes& plain) {
  MemorySource source(plain.data(), plain.size());
  MemorySink sink;
  EXPECT_EQ(EncryptStream(PassphraseRequest({}, SourceFileAction::Leave), source, plain.size(), sink,
                          [] { return false; }),
            PayloadStatus::Ok);
  return std::move(sink.bytes);
}

std::map<std::string, Bytes> Contents(const fs::path& folder) {
  std::map<std::string, Bytes> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      contents[fs::relative(entry.path(), folder).string()] = testing::ReadFile(entry.path());
  return contents;
}

// A folder job makes its stanzas several at once and hands them out in
// turn: every file still has a salt and a file key of its own, no run is
// begun for a file the job does not have, and the files open with the
// passphrase, in a job and with age itself.
TEST(AgePassphraseJob, EveryFileOfAFolderHasItsOwnSaltAndFileKey) {
  TempDir dir;
  fs::create_directories(dir / "top" / "inner");
  const std::vector<fs::path> names = {"top/a", "top/b", "top/c", "top/inner/d", "top/inner/e"};
  for (std::size_t i = 0; i < names.size(); ++i)
    testing::WriteFile(dir.path() / names[i], testing::RandomBytes(i == 0 ? 70000 : 5 + i, std::uint32_t(i + 1)));
  const auto plain = Contents(dir.path());
  const auto walk = [&] { return ExpandSelection({dir / "top"}, {true, WalkFor::Job, {}}); };

  WaitForScryptRunsToEnd();
  const std::uint64_t runsBefore = age::ScryptCount();
  auto enc = Encrypt(walk(), SourceFileAction::Delete);
  ASSERT_TRUE(enc->report.Empty()) << Problems(enc->report);
  EXPECT_EQ(enc->report.FilesDone, names.size());
  WaitForScryptRunsToEnd();
  EXPECT_EQ(age::ScryptCount() - runsBefore, names.size()) << "runs begun for files the job does not have";

  std::set<std::string> salts, fileKeys;
  for (const fs::path& name : names) {
    const Sealed sealed = SealedIn(dir.path() / name);
    EXPECT_EQ(sealed.stanza.arguments[2], std::to_string(age::kWriteWorkFactor));
    salts.insert(sealed.stanza.arguments[1]);
    fileKeys.insert(sealed.fileKey);
  }
  EXPECT_EQ(salts.size(), names.size()) << "a salt was used for two files";
  EXPECT_EQ(fileKeys.size(), names.size()) << "a file key was used for two files";

#ifndef _WIN32
  if (testing::PeerInstalled()) {
    for (const fs::path& name : names) {
      const fs::path opened = dir / "opened";
      ASSERT_EQ(testing::RunAgeOnTerminal({"-d", "-o", opened.string(), (dir.path() / name).string()}, kPassphrase), 0)
          << name;
      EXPECT_EQ(testing::ReadFile(opened), plain.at(name.string())) << name;
      fs::remove(opened);
    }
  }
#endif

  auto dec = Decrypt(walk(), SourceFileAction::Delete);
  ASSERT_TRUE(dec->report.Empty()) << Problems(dec->report);
  EXPECT_EQ(Contents(dir.path()), plain);
}

// What a job pays in scrypt runs: one for each file it writes or opens,
// none made ahead for files it does not have, and none before a file is
// written at all.
TEST(AgePassphraseJob, AJobPaysOneRunForEachFileAndNoMore) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> job;
    std::uint64_t runs;
  };
  const Case cases[] = {
      {"one file encrypted",
       [](const fs::path& dir) { ASSERT_TRUE(Encrypt(Selection({dir / "f"}))->report.Empty()); }, 1},
      {"one stream encrypted", [](const fs::path&) { StreamedToPassphrase(testing::RandomBytes(100)); }, 1},
      {"one file decrypted",
       [](const fs::path& dir) { ASSERT_TRUE(Decrypt(Selection({dir / "sealed"}))->report.Empty()); }, 1},
      {"only files encrypted already",
       [](const fs::path& dir) {
         auto run = Encrypt(Selection({dir / "sealed", dir / "sealed"}));
         EXPECT_EQ(run->report.AlreadyDoneFiles.size(), 2u);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::WriteFile(dir / "f", std::string("one file"));
    testing::WriteFile(dir / "sealed", std::string("sealed beforehand"));
    ASSERT_TRUE(Encrypt(Selection({dir / "sealed"}), SourceFileAction::Delete)->report.Empty());
    WaitForScryptRunsToEnd();
    const std::uint64_t before = age::ScryptCount();
    c.job(dir.path());
    WaitForScryptRunsToEnd();
    EXPECT_EQ(age::ScryptCount() - before, c.runs);
  }
}

// Cancel while a file waits for its scrypt run ends the job at the next
// question, a few milliseconds in: the job has returned while the run still
// goes on, which shows it without a clock. Nothing is left of the file in
// hand or of the files after it: no output, no staging file, every source
// as it was. The runs left behind then end unseen.
TEST(AgePassphraseJob, CancelDuringAnScryptRunEndsTheJobAtOnceAndLeavesNothing) {
  struct Case {
    const char* name;
    bool encrypt;
    SourceFileAction action;
  };
  const Case cases[] = {
      {"encryption, sources left", true, SourceFileAction::Leave},
      {"encryption, sources deleted", true, SourceFileAction::Delete},
      {"decryption, sources left", false, SourceFileAction::Leave},
      {"decryption, sources shredded", false, SourceFileAction::Shred},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::vector<fs::path> files = {dir / "a", dir / "b", dir / "c"};
    for (std::size_t i = 0; i < files.size(); ++i) testing::WriteFile(files[i], testing::RandomBytes(100 + i));
    if (!c.encrypt) {
      ASSERT_TRUE(Encrypt(Selection(files), SourceFileAction::Delete)->report.Empty());
    }
    const auto before = Contents(dir.path());
    WaitForScryptRunsToEnd();

    // The first question comes before the first file, the second while its
    // run is waited for.
    auto run = c.encrypt ? Encrypt(Selection(files), c.action, 1) : Decrypt(Selection(files), c.action, 1);
    EXPECT_GE(age::ScryptRunsUnderway(), 1u) << "the job waited for the run to end";
    EXPECT_TRUE(run->report.Cancelled);
    EXPECT_EQ(run->report.FilesDone, 0u);
    EXPECT_TRUE(run->report.Problems.empty()) << Problems(run->report);
    EXPECT_EQ(Contents(dir.path()), before);
    WaitForScryptRunsToEnd();
  }
}

// A stream stops the same way: the stop ends the wait for its run before
// anything is written.
TEST(AgePassphraseJob, AStopDuringAStreamsScryptRunEndsItAtOnce) {
  const Bytes plain = testing::RandomBytes(1000);
  const Bytes sealed = StreamedToPassphrase(plain);
  ASSERT_FALSE(sealed.empty());
  for (const bool encrypt : {true, false}) {
    SCOPED_TRACE(encrypt ? "encryption" : "decryption");
    WaitForScryptRunsToEnd();
    const Bytes& input = encrypt ? plain : sealed;
    MemorySource in(input.data(), input.size());
    MemorySink out;
    int asked = 0;
    const aead::StopQuestion stop = [&] { return ++asked > 0; };
    JobRequest request = PassphraseRequest({}, SourceFileAction::Leave);
    request.Age.Encrypt = encrypt;
    if (encrypt) {
      EXPECT_THROW(EncryptStream(request, in, input.size(), out, stop), JobCancelled);
    } else {
      EXPECT_THROW(DecryptStream(request, in, input.size(), out, stop), JobCancelled);
    }
    EXPECT_EQ(age::ScryptRunsUnderway(), 1u) << "the stream waited for the run to end";
    EXPECT_TRUE(out.bytes.empty());
    WaitForScryptRunsToEnd();
  }
}

// A writer let go of while the next files' stanzas are in the making (a job
// that ends early) leaves their runs to end unseen: they touch nothing of
// the writer's, which a sanitizer build would report.
TEST(AgePassphraseJob, AWriterGoneWithStanzasInTheMakingHarmsNothing) {
  WaitForScryptRunsToEnd();
  const Bytes plain = testing::RandomBytes(100);
  MemorySink sealed;
  {
    AgeWriter writer(PassphraseRequest({}, SourceFileAction::Leave), 8);
    MemorySource source(plain.data(), plain.size());
    ASSERT_EQ(writer.Write(source, plain.size(), sealed, {}, {}), PayloadStatus::Ok);
    ASSERT_GE(age::ScryptRunsUnderway(), 1u) << "no stanza was in the making for the next file";
  }
  WaitForScryptRunsToEnd();
  const age::testing::Opened opened =
      age::testing::OpenBytes(sealed.bytes, age::testing::WithPassphrase(kPassphrase));
  EXPECT_TRUE(opened.ok()) << opened.reason;
  EXPECT_EQ(opened.plain, plain);
}

// A run the machine cannot give its memory (here an address-space limit on
// the real program) fails its own file, named with the reason, and the job
// goes on; the job used to end there. Runs made ahead that do not fit
// beside each other cost no file: the file waits for a run begun alone.
TEST(AgePassphraseJob, AnScryptRunWithoutItsMemoryFailsOnlyItsFile_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the address-space limit is set with prlimit");
  const auto underLimit = [](int mib, std::vector<std::string> arguments) {
    std::vector<std::string> command{"/usr/bin/prlimit", "--as=" + std::to_string(std::uint64_t(mib) << 20),
                                     QUILLOCK_CLI_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return testing::Run(command);
  };
  if (underLimit(200, {"--version"}).exitCode != 0)
    GTEST_SKIP() << "this build of the program cannot start within 200 MiB of address space (a sanitizer build)";
  TempDir dir;
  testing::WriteFile(dir / "pw", std::string(kPassphrase) + "\n");
  const auto job = [&](const char* command, int mib, const std::vector<std::string>& names) {
    std::vector<std::string> arguments{command, "-q", "--password-file", (dir / "pw").string()};
    if (std::string(command) == "encrypt") arguments.insert(arguments.end(), {"-a", "age"});
    for (const std::string& name : names) arguments.push_back((dir / name).string());
    return underLimit(mib, arguments);
  };
  for (const char* name : {"a", "b", "c", "d", "e"}) testing::WriteFile(dir / name, std::string(name));

  // 200 MiB: not even one run of 256 MiB fits. Every file is named.
  const testing::RunResult none = job("encrypt", 200, {"a", "b"});
  EXPECT_EQ(none.exitCode, 1) << none.err;
  for (const char* name : {"a", "b"})
    EXPECT_NE(none.err.find((dir / name).string() +
                            ": not encrypted, scrypt could not get the 256 MiB of memory it needs."),
              std::string::npos)
        << none.err;
  EXPECT_FALSE(fs::exists(dir / "a.age"));
  EXPECT_FALSE(fs::exists(dir / "b.age"));

  // 512 MiB: one run fits, two do not.
  const testing::RunResult one = job("encrypt", 512, {"a", "b", "c", "d", "e"});
  EXPECT_EQ(one.exitCode, 0) << one.err;
  for (const char* name : {"a", "b", "c", "d", "e"})
    EXPECT_TRUE(fs::exists(dir / (std::string(name) + ".age"))) << name;

  // A stanza asking for 1 GiB (work factor 20, within the reading limit):
  // named, and the next file is decrypted.
  MemorySource source(reinterpret_cast<const std::uint8_t*>("x"), 1);
  MemorySink sink;
  ASSERT_EQ(age::SealFile(source, sink, age::Recipients::Passphrase(kPassphrase, 10), age::Encoding::Binary),
            PayloadStatus::Ok);
  std::string dear(sink.bytes.begin(), sink.bytes.end());
  dear.replace(dear.find(" 10\n"), 4, " 20\n");
  testing::WriteFile(dir / "dear.age", dear);
  fs::remove(dir / "a");
  const testing::RunResult read = job("decrypt", 512, {"dear.age", "a.age"});
  EXPECT_EQ(read.exitCode, 1) << read.err;
  EXPECT_NE(read.err.find((dir / "dear.age").string() +
                          ": not decrypted, scrypt could not get the 1 GiB of memory it needs."),
            std::string::npos)
      << read.err;
  EXPECT_EQ(testing::ReadFile(dir / "a"), Bytes{'a'});
  EXPECT_FALSE(fs::exists(dir / "dear"));
}

}  // namespace
}  // namespace quillock
#endif
