// What a decryption job spends on the key derivation of headers anyone can
// edit: a cost beyond the job's limit is refused before any work, a header
// whose MAC fails leaves no key behind, and the password's MD5 digest is
// made only for a legacy container.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "aead/aead_test_support.h"
#include "aead/derivation.h"
#include "aead/sealed_format.h"
#include "common/authenticated_format.h"
#include "common/system_only.h"
#include "common/temp_dir.h"
#include "jobs/container.h"
#include "jobs/jobs.h"
#include "recording_progress.h"

namespace quillock {
namespace {
namespace fs = std::filesystem;
using aead::testing::Bytes;
using testing::TempDir;

constexpr char kPassword[] = "correct horse";

JobReport Decrypt(const std::vector<fs::path>& files, const aead::KdfLimit& limit = aead::DefaultKdfLimit(),
                  JobProgress* observer = nullptr) {
  JobRequest request;
  request.FileList = files;
  request.PasswordText = kPassword;
  request.SourceAction = SourceFileAction::Leave;
  request.MaxKdfCost = limit;
  testing::RecordingProgress recorder;
  CipherBank ciphers;
  JobReport report;
  DecryptFiles(request, observer ? *observer : recorder, ciphers, report);
  return report;
}

aead::Header HeaderWith(const aead::KdfParams& kdf, std::uint8_t saltSeed) {
  aead::Header header = aead::testing::FixedHeader(16);
  header.kdf = kdf;
  header.salt.fill(saltSeed);
  return header;
}

// A container whose header asks for a cost too dear to pay in a test: a
// cheap one with the memory and passes fields changed, as anyone can without
// the password (its MAC no longer matches, which a reader sees only after
// the derivation).
Bytes CostlyContainer(std::uint32_t memoryKiB, std::uint32_t passes) {
  Bytes bytes = aead::testing::SealContainer(Bytes{1, 2, 3}, HeaderWith(aead::testing::kCheapest, 1), kPassword);
  for (int i = 0; i < 4; ++i) {
    bytes[7 + i] = std::uint8_t(memoryKiB >> (8 * i));
    bytes[11 + i] = std::uint8_t(passes >> (8 * i));
  }
  return bytes;
}

class KeyDerivationJob : public ::testing::Test {
 protected:
  void SetUp() override { QUILLOCK_NEEDS_AUTHENTICATED_FORMAT(); }
  TempDir dir;
};

TEST_F(KeyDerivationJob, AHeaderAskingMoreThanTheLimitIsRefusedByNameBeforeAnyWork) {
  struct Case {
    const char* what;
    std::uint32_t memoryKiB, passes;
    aead::KdfLimit limit;
    const char* refusal;  // null: within the limit
  };
  const aead::KdfLimit standard = aead::DefaultKdfLimit();
  const Case cases[] = {
      {"the format's ceiling", 4u << 20, 64, standard,
       "its key derivation asks for 4 GiB and 64 passes, more than the limit of 2 GiB and 8 passes"},
      {"memory alone", 3u << 20, 1, standard, "asks for 3 GiB and 1 pass"},
      {"passes alone", 8192, 9, standard, "asks for 8 MiB and 9 passes"},
      {"an odd size, exactly", 65537, 64, standard, "asks for 65537 KiB and 64 passes"},
      {"a limit the user lowered", 8192, 2, {8192, 1}, "more than the limit of 8 MiB and 1 pass"},
      {"a limit the user raised", 8192, 9, {standard.memoryKiB, 9}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "f.enc";
    testing::WriteFile(file, CostlyContainer(c.memoryKiB, c.passes));
    const std::uint64_t before = aead::DerivationCount();
    const JobReport report = Decrypt({file}, c.limit);
    if (c.refusal) {
      ASSERT_EQ(report.Problems.size(), 1u);
      EXPECT_NE(report.Problems[0].Text.find(c.refusal), std::string::npos) << report.Problems[0].Text;
      EXPECT_NE(report.Problems[0].Text.find("f.enc: not decrypted"), std::string::npos);
      EXPECT_EQ(aead::DerivationCount(), before) << "a refused header cost a derivation";
    } else {
      // Let through: derived, then refused by its MAC, which the edit broke.
      EXPECT_TRUE(report.Problems.empty());
      EXPECT_EQ(report.BadPasswordFiles, std::vector<fs::path>{file});
      EXPECT_EQ(aead::DerivationCount(), before + 1);
    }
    EXPECT_FALSE(fs::exists(dir / "f.dec"));
  }
}

// A real container whose cost is beyond the standard limit opens once the
// limit is raised for it.
TEST_F(KeyDerivationJob, ARaisedLimitOpensACostlierContainer) {
  const Bytes plain = aead::testing::PatternBytes(1000);
  testing::WriteFile(dir / "f.enc", aead::testing::SealContainer(plain, HeaderWith({8192, 9, 1}, 2), kPassword));
  EXPECT_EQ(Decrypt({dir / "f.enc"}).Problems.size(), 1u);
  const JobReport report = Decrypt({dir / "f.enc"}, {aead::DefaultKdfLimit().memoryKiB, 9});
  EXPECT_TRUE(report.Empty());
  EXPECT_EQ(testing::ReadFile(dir / "f.dec"), plain);
}

std::size_t MappingCount() {
  std::ifstream maps("/proc/self/maps");
  std::size_t lines = 0;
  for (std::string line; std::getline(maps, line);) ++lines;
  return lines;
}

// The most memory mappings the process had while the job went from file to
// file: what the job holds, seen before it ends and lets go of everything.
class MappingWatch final : public JobProgress {
 public:
  void SetCurrentText(const std::string&) override { most = std::max(most, MappingCount()); }
  std::size_t most = 0;
};

// Each derived key sits in pages of its own (guarded, locked): a job that
// kept every key, those of headers whose MAC failed too, ran out of memory
// mappings after some 17,000 crafted headers and stopped before the valid
// file behind them. Now only a few recent keys that opened a header stay.
TEST_F(KeyDerivationJob, HeadersWithDistinctSaltsLeaveNoKeysBehind_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the memory mappings are counted in /proc/self/maps");
  constexpr int kForged = 200, kGenuine = 12;
  const Bytes plain = aead::testing::PatternBytes(100);
  std::vector<fs::path> files;
  Bytes forged = aead::testing::SealContainer(plain, HeaderWith(aead::testing::kCheapest, 0), kPassword);
  for (int i = 0; i < kForged; ++i) {
    forged[16] = std::uint8_t(i + 1);
    forged[17] = std::uint8_t((i + 1) >> 8);  // its own salt, and so a MAC that fails
    files.push_back(dir / ("forged" + std::to_string(i)));
    testing::WriteFile(files.back(), forged);
  }
  for (int i = 0; i < kGenuine; ++i) {
    files.push_back(dir / ("genuine" + std::to_string(i)));
    testing::WriteFile(files.back(), aead::testing::SealContainer(plain, HeaderWith(aead::testing::kCheapest,
                                                                                    std::uint8_t(100 + i)),
                                                                  kPassword));
  }
  const std::size_t before = MappingCount();
  MappingWatch watch;
  const JobReport report = Decrypt(files, aead::DefaultKdfLimit(), &watch);
  EXPECT_EQ(report.BadPasswordFiles.size(), std::size_t(kForged));
  EXPECT_TRUE(report.Problems.empty());
  EXPECT_EQ(report.FilesDone, std::size_t(kGenuine));
  // Kept keys would add some four mappings each: eight hundred for these files.
  EXPECT_LT(watch.most, before + 60);
  EXPECT_EQ(testing::ReadFile(dir / ("genuine" + std::to_string(kGenuine - 1) + ".dec")), plain);
}

TEST_F(KeyDerivationJob, ThePasswordDigestIsMadeOnlyForALegacyContainer) {
  testing::WriteFile(dir / "sealed.enc",
                     aead::testing::SealContainer(Bytes{1}, HeaderWith(aead::testing::kCheapest, 3), kPassword));
  testing::WriteFile(dir / "plain", std::string("not a container"));
  std::uint64_t before = PasswordDigestCount();
  EXPECT_TRUE(Decrypt({dir / "sealed.enc"}).BadPasswordFiles.empty());
  EXPECT_EQ(PasswordDigestCount(), before) << "no legacy container was met";

  const PasswordDigest digest = DigestOfPassword(kPassword);
  std::string legacy = "##$07";
  legacy.append(digest.begin(), digest.end());
  testing::WriteFile(dir / "one.enc", legacy);
  testing::WriteFile(dir / "two.enc", legacy);
  before = PasswordDigestCount();
  EXPECT_EQ(Decrypt({dir / "plain", dir / "one.enc", dir / "two.enc"}).FilesDone, 2u);
  EXPECT_EQ(PasswordDigestCount(), before + 1) << "one digest for the job's legacy containers";
}

}  // namespace
}  // namespace quillock
