// age files (c2sp.org/age) through the jobs: round trips to recipients and
// to a passphrase, binary and armored, under every source action and in
// folders; the names they take and the taken-name question; and damaged or
// foreign files refused before anything is written.
#include <gtest/gtest.h>

#include "jobs/age_container.h"

#if QUILLOCK_AGE_IN_BUILD
#include <functional>
#include <string>

#include "age/age_file.h"
#include "age/x25519.h"
#include "common/temp_dir.h"
#include "jobs/container.h"
#include "jobs/jobs.h"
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

struct AgeJob {
  std::vector<std::string> recipients = {};
  std::vector<std::string> identities = {};
  std::string password = {};
  bool armor = false;
  SourceFileAction action = SourceFileAction::Leave;
  OverwriteChoice overwrite = OverwriteChoice::Skip;
};

std::unique_ptr<Run> Encrypt(Selection files, const AgeJob& job) {
  auto run = std::make_unique<Run>();
  JobRequest request;
  request.FileList = std::move(files);
  request.PasswordText = job.password;
  request.SourceAction = job.action;
  request.Age.Encrypt = true;
  request.Age.Recipients = job.recipients;
  request.Age.Armor = job.armor;
  CipherBank ciphers;
  run->progress.overwriteAnswer = job.overwrite;
  EncryptFiles(request, run->progress, ciphers, run->report);
  return run;
}

std::unique_ptr<Run> Decrypt(Selection files, const AgeJob& job) {
  auto run = std::make_unique<Run>();
  JobRequest request;
  request.FileList = std::move(files);
  request.PasswordText = job.password;
  request.SourceAction = job.action;
  request.Age.Identities = job.identities;
  CipherBank ciphers;
  run->progress.overwriteAnswer = job.overwrite;
  DecryptFiles(request, run->progress, ciphers, run->report);
  return run;
}

struct KeyPair {
  std::string identity, recipient;
};

KeyPair NewKey() {
  const auto identity = age::X25519Identity::Generate();
  return {identity.Encode(), identity.Recipient().Encode()};
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Text(const fs::path& path) {
  const auto bytes = testing::ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

std::string Problems(const JobReport& report) {
  std::string text;
  for (const auto& problem : report.Problems) text += problem.Text + "\n";
  return text;
}

// Every kind of age file a job writes opens again: X gives X.age, and X.age
// gives X, at the chunk edges that matter.
TEST(AgeJob, RoundTripsToRecipientsAndToAPassphrase) {
  const KeyPair alice = NewKey(), bob = NewKey();
  struct Case {
    const char* name;
    AgeJob encrypt;
    std::vector<AgeJob> decrypt;  // each opens the file alone
    std::vector<std::size_t> sizes;
  };
  const std::vector<std::size_t> edges = {0, 1, 65535, 65536, 65537, 3 * 65536 + 7};
  const std::vector<Case> cases = {
      {"one recipient", {{alice.recipient}}, {{{}, {alice.identity}}}, edges},
      {"two recipients", {{alice.recipient, bob.recipient}}, {{{}, {alice.identity}}, {{}, {bob.identity}}}, {1, 65537}},
      {"armored", {{bob.recipient}, {}, {}, true}, {{{}, {bob.identity}}}, {0, 65536, 200000}},
      // scrypt at work factor 18 takes about a second a file: two files.
      {"passphrase", {{}, {}, "correct horse"}, {{{}, {}, "correct horse"}}, {0, 65537}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t size : c.sizes) {
      SCOPED_TRACE(size);
      TempDir dir;
      const auto plain = testing::RandomBytes(size, std::uint32_t(size + 1));
      testing::WriteFile(dir / "f", plain);
      auto enc = Encrypt(Selection({dir / "f"}), c.encrypt);
      ASSERT_TRUE(enc->report.Empty()) << Problems(enc->report);
      const auto sealed = testing::ReadFile(dir / "f.age");
      const std::string start(sealed.begin(), sealed.begin() + 10);
      EXPECT_EQ(start, c.encrypt.armor ? "-----BEGIN" : "age-encryp");
      EXPECT_TRUE(IsEncryptedFile(dir / "f.age"));
      fs::remove(dir / "f");
      for (const AgeJob& opener : c.decrypt) {
        auto dec = Decrypt(Selection({dir / "f.age"}), opener);
        ASSERT_TRUE(dec->report.Empty()) << Problems(dec->report);
        EXPECT_EQ(testing::ReadFile(dir / "f"), plain);
        fs::remove(dir / "f");
      }
    }
  }
}

// Every file has its own file key: two equal files seal to different bytes,
// and their headers differ too.
TEST(AgeJob, EveryFileHasItsOwnFileKey) {
  const KeyPair key = NewKey();
  TempDir dir;
  testing::WriteFile(dir / "a", std::string(1000, 'x'));
  testing::WriteFile(dir / "b", std::string(1000, 'x'));
  ASSERT_TRUE(Encrypt(Selection({dir / "a", dir / "b"}), {{key.recipient}})->report.Empty());
  const auto a = testing::ReadFile(dir / "a.age"), b = testing::ReadFile(dir / "b.age");
  EXPECT_NE(a, b);
  EXPECT_NE(std::vector(a.end() - 1000, a.end()), std::vector(b.end() - 1000, b.end()));
}

// Delete and shred give the container the source's name, as for every
// container kind, and the decryption gives the plaintext that name back.
TEST(AgeJob, DeleteAndShredKeepTheName) {
  const KeyPair key = NewKey();
  for (SourceFileAction action : {SourceFileAction::Delete, SourceFileAction::Shred}) {
    TempDir dir;
    const auto plain = testing::RandomBytes(70000, 5);
    testing::WriteFile(dir / "f", plain);
    ASSERT_TRUE(Encrypt(Selection({dir / "f"}), {{key.recipient}, {}, {}, false, action})->report.Empty());
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f"});
    EXPECT_TRUE(IsEncryptedFile(dir / "f"));
    auto dec = Decrypt(Selection({dir / "f"}), {{}, {key.identity}, {}, false, action});
    ASSERT_TRUE(dec->report.Empty()) << Problems(dec->report);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f"});
    EXPECT_EQ(testing::ReadFile(dir / "f"), plain);
  }
}

// A file is an age file by its first line, whatever its name; only a final
// ".age" is taken off, other names follow the ".dec" rule.
TEST(AgeJob, OutputNames) {
  struct Case {
    const char* file;
    const char* output;
  };
  for (const Case& c : std::vector<Case>{{"x.age", "x"},
                                         {"x.tar.age", "x.tar"},
                                         {"x.AGE", "x.AGE.dec"},
                                         {".age", ".age.dec"},
                                         {"x.enc", "x.dec"},
                                         {"x.bin", "x.bin.dec"}})
    EXPECT_EQ(AgeDecryptedOutputPath(fs::path("d") / c.file), fs::path("d") / c.output) << c.file;
  EXPECT_EQ(AgeEncryptedOutputPath(fs::path("d") / "x.tar"), fs::path("d") / "x.tar.age");

  const KeyPair key = NewKey();
  TempDir dir;
  testing::WriteFile(dir / "f", std::string("plain"));
  ASSERT_TRUE(Encrypt(Selection({dir / "f"}), {{key.recipient}})->report.Empty());
  fs::rename(dir / "f.age", dir / "sent.bin");
  ASSERT_TRUE(Decrypt(Selection({dir / "sent.bin"}), {{}, {key.identity}})->report.Empty());
  EXPECT_EQ(testing::ReadFile(dir / "sent.bin.dec"), testing::ReadFile(dir / "f"));
}

// A taken name is asked about, as for every container: Skip leaves both
// files alone, Replace gives the output the name.
TEST(AgeJob, TakenNamesAreAskedAbout) {
  const KeyPair key = NewKey();
  TempDir dir;
  testing::WriteFile(dir / "f", std::string("plain"));
  testing::WriteFile(dir / "f.age", std::string("someone else's"));
  auto skipped = Encrypt(Selection({dir / "f"}), {{key.recipient}});
  EXPECT_EQ(skipped->progress.askedToOverwrite, std::vector<fs::path>{dir / "f.age"});
  EXPECT_EQ(Text(dir / "f.age"), "someone else's");
  EXPECT_EQ(skipped->report.FilesDone, 0u);
  auto replaced = Encrypt(Selection({dir / "f"}), {{key.recipient}, {}, {}, false, SourceFileAction::Leave,
                                                   OverwriteChoice::Replace});
  ASSERT_TRUE(replaced->report.Empty()) << Problems(replaced->report);
  EXPECT_TRUE(IsEncryptedFile(dir / "f.age"));

  // Decrypting f.age finds f there.
  testing::WriteFile(dir / "f", std::string("changed meanwhile"));
  auto kept = Decrypt(Selection({dir / "f.age"}), {{}, {key.identity}});
  EXPECT_EQ(kept->progress.askedToOverwrite, std::vector<fs::path>{dir / "f"});
  EXPECT_EQ(Text(dir / "f"), "changed meanwhile");
  auto taken = Decrypt(Selection({dir / "f.age"}), {{}, {key.identity}, {}, false, SourceFileAction::Leave,
                                                    OverwriteChoice::Replace});
  ASSERT_TRUE(taken->report.Empty()) << Problems(taken->report);
  EXPECT_EQ(Text(dir / "f"), "plain");
}

// An age file is a container: encryption skips it as already encrypted,
// binary or armored, whatever its name.
TEST(AgeJob, AgeFilesAreNotEncryptedAgain) {
  const KeyPair key = NewKey();
  for (bool armor : {false, true}) {
    TempDir dir;
    testing::WriteFile(dir / "f", std::string("plain"));
    ASSERT_TRUE(Encrypt(Selection({dir / "f"}), {{key.recipient}, {}, {}, armor})->report.Empty());
    fs::rename(dir / "f.age", dir / "g");
    auto again = Encrypt(Selection({dir / "g"}), {{key.recipient}});
    EXPECT_EQ(again->report.AlreadyDoneFiles, std::vector<fs::path>{dir / "g"});
    EXPECT_FALSE(fs::exists(dir / "g.age"));
  }
}

// A digit in the middle of a base64 field changed to another digit: the
// field stays canonical and only what it holds changes (a flipped bit can
// leave the alphabet, which is refused earlier, for another reason).
std::uint8_t AnotherBase64Digit(std::uint8_t digit) { return digit == 'A' ? 'B' : 'A'; }

// A file the job cannot open is named with the reason (or, for a wrong
// passphrase, counted with the bad passwords), and nothing is left behind:
// no output, no staging file, the file as it was.
TEST(AgeJob, RefusedFilesLeaveNothingBehind) {
  const KeyPair key = NewKey(), stranger = NewKey();
  TempDir made;
  testing::WriteFile(made / "k", testing::RandomBytes(3 * 65536 + 5, 2));
  testing::WriteFile(made / "p", testing::RandomBytes(100, 3));
  ASSERT_TRUE(Encrypt(Selection({made / "k"}), {{key.recipient}})->report.Empty());
  ASSERT_TRUE(Encrypt(Selection({made / "p"}), {{}, {}, "pass"})->report.Empty());
  const auto forKey = testing::ReadFile(made / "k.age"), forPass = testing::ReadFile(made / "p.age");
  const std::size_t headerEnd = std::string(forKey.begin(), forKey.end()).find("\n---") + 1;

  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    const char* name;
    Bytes file;
    std::function<void(Bytes&)> change;
    AgeJob opener;
    const char* reason;  // empty: a bad password
  };
  const std::vector<Case> cases = {
      {"a stanza's arrow", forKey, [](Bytes& b) { b[22] = '+'; }, {{}, {key.identity}}, "its age header is refused"},
      {"a stanza's key", forKey, [](Bytes& b) { b[40] = AnotherBase64Digit(b[40]); }, {{}, {key.identity}},
       "none of the age identities"},
      {"the MAC", forKey, [&](Bytes& b) { b[headerEnd + 6] = AnotherBase64Digit(b[headerEnd + 6]); }, {{}, {key.identity}},
       "damaged or was changed"},
      {"a payload byte", forKey, [](Bytes& b) { b[b.size() - 70000] ^= 1; }, {{}, {key.identity}},
       "damaged or was changed"},
      {"cut short", forKey, [](Bytes& b) { b.resize(b.size() - 100); }, {{}, {key.identity}},
       "damaged or was changed"},
      {"extended", forKey, [](Bytes& b) { b.push_back(0); }, {{}, {key.identity}}, "damaged or was changed"},
      {"another's key", forKey, [](Bytes&) {}, {{}, {stranger.identity}}, "none of the age identities"},
      {"no key", forKey, [](Bytes&) {}, {{}, {}, "a password"}, "no age identity was given"},
      {"no passphrase", forPass, [](Bytes&) {}, {{}, {key.identity}}, "none was given"},
      {"a wrong passphrase", forPass, [](Bytes&) {}, {{}, {}, "wrong"}, ""},
      {"another version", forKey, [](Bytes& b) { b[20] = '2'; }, {{}, {key.identity}}, "its age header is refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Bytes file = c.file;
    c.change(file);
    testing::WriteFile(dir / "x.age", file);
    for (SourceFileAction action : {SourceFileAction::Leave, SourceFileAction::Shred}) {
      AgeJob opener = c.opener;
      opener.action = action;
      auto run = Decrypt(Selection({dir / "x.age"}), opener);
      EXPECT_EQ(run->report.FilesDone, 0u);
      if (*c.reason) {
        ASSERT_EQ(run->report.Problems.size(), 1u);
        EXPECT_NE(run->report.Problems[0].Text.find(std::string("x.age: not decrypted, ") ), std::string::npos)
            << run->report.Problems[0].Text;
        EXPECT_NE(run->report.Problems[0].Text.find(c.reason), std::string::npos) << run->report.Problems[0].Text;
      } else {
        EXPECT_EQ(run->report.BadPasswordFiles, std::vector<fs::path>{dir / "x.age"});
      }
      EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"x.age"});
      EXPECT_EQ(testing::ReadFile(dir / "x.age"), file);
    }
  }
}

// A folder of files to two recipients, walked and opened by either.
TEST(AgeJob, FoldersRoundTrip) {
  const KeyPair alice = NewKey(), bob = NewKey();
  TempDir dir;
  fs::create_directories(dir / "top" / "inner");
  testing::WriteFile(dir / "top" / "a", testing::RandomBytes(1000, 1));
  testing::WriteFile(dir / "top" / "inner" / "b", testing::RandomBytes(70000, 2));
  const auto walk = [&] { return ExpandSelection({dir / "top"}, {true, WalkFor::Job, {}}); };
  auto enc = Encrypt(walk(), {{alice.recipient, bob.recipient}, {}, {}, false, SourceFileAction::Delete});
  ASSERT_TRUE(enc->report.Empty()) << Problems(enc->report);
  EXPECT_EQ(enc->report.FilesDone, 2u);
  EXPECT_TRUE(IsEncryptedFile(dir / "top" / "inner" / "b"));
  auto dec = Decrypt(walk(), {{}, {bob.identity}, {}, false, SourceFileAction::Delete});
  ASSERT_TRUE(dec->report.Empty()) << Problems(dec->report);
  EXPECT_EQ(testing::ReadFile(dir / "top" / "a"), testing::RandomBytes(1000, 1));
  EXPECT_EQ(testing::ReadFile(dir / "top" / "inner" / "b"), testing::RandomBytes(70000, 2));
}

// Keys the job cannot use stop it before any file is touched.
TEST(AgeJob, UnusableKeysStopTheJobFirst) {
  TempDir dir;
  testing::WriteFile(dir / "f", std::string("plain"));
  EXPECT_THROW(Encrypt(Selection({dir / "f"}), {{"age1notakey"}}), std::invalid_argument);
  EXPECT_THROW(Encrypt(Selection({dir / "f"}), {}), std::invalid_argument);  // nothing to encrypt to
  EXPECT_THROW(Decrypt(Selection({dir / "f"}), {{}, {"AGE-SECRET-KEY-1NOTAKEY"}}), std::invalid_argument);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"f"});
}

}  // namespace
}  // namespace quillock
#endif
