// Encryption skips only what is a container; a plain file that merely
// begins with the marker "##$" is encrypted like any other.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "aead/sealed_format.h"
#include "common/temp_dir.h"
#include "jobs/container.h"
#include "jobs/jobs.h"
#include "recording_progress.h"

namespace quillock {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The 96 bytes of an authenticated header that passes every check made
// without the password (its MAC is made with a key of zeros).
std::string SealedHeader() {
  // SealHeader is called only when the build has the authenticated format; otherwise the five-byte
  // marker and 91 filler bytes make up the same 96 bytes.
  if (!aead::InThisBuild()) return std::string("##$QA") + std::string(91, '\1');
  const aead::HeaderBytes bytes = aead::SealHeader(aead::Header{aead::InteractiveParams()}, aead::SecretKey());
  return {bytes.begin(), bytes.end()};
}

TEST(ContainerMarker, OnlyARealContainerIsTakenForOne) {
  const std::string digest(16, '\x7F');
  struct Case {
    const char* what;
    std::string start;
    bool container;
  };
  // A legacy start needs the 5 bytes of marker and digits plus the whole 16-byte digest, so 21
  // bytes pass while "##$07" with 10 digest bytes, 15 in all, does not. The authenticated marker
  // followed by zeros has the full length but fails the header checks, so the answer expected
  // there depends on whether the build can make those checks.
  const Case cases[] = {
      {"text that begins with the marker", "##$ not really a container", false},
      {"the marker alone", "##$", false},
      {"a legacy header with its digest", "##$07" + digest, true},
      {"a legacy header and a payload", "##$12" + digest + std::string(100, 'x'), true},
      {"a legacy header cut before its digest ends", "##$07" + digest.substr(0, 10), false},
      {"digits naming no legacy algorithm", "##$13" + digest, false},
      {"a letter for a digit", "##$1a" + digest, false},
      {"an authenticated header", SealedHeader(), true},
      {"an authenticated header and a payload", SealedHeader() + std::string(16, '\0'), true},
      {"an authenticated header cut short", SealedHeader().substr(0, 50), false},
      {"the authenticated marker and zeros", "##$QA" + std::string(91, '\0'), !aead::InThisBuild()},
      {"two bytes of the marker", "##", false},
      {"an empty file", "", false},
  };
  TempDir dir;
  // containers is filled in case order, because the comparison with AlreadyDoneFiles below is
  // between vectors and so order counts.
  std::vector<fs::path> files, containers;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    files.push_back(dir / ("f" + std::to_string(i)));
    testing::WriteFile(files.back(), cases[i].start);
    if (cases[i].container) containers.push_back(files.back());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(cases[i].start.data());
    EXPECT_EQ(IsContainerStart(bytes, cases[i].start.size()), cases[i].container) << cases[i].what;
  }
  JobRequest request;
  request.FileList = files;
  request.PasswordText = "secret";
  request.AlgorithmIndex = 7;  // RC4: no key derivation, the container 21 bytes longer
  // With Delete the container ends up under the source's own name, so files[i] can be read back
  // below whether the file was skipped or encrypted.
  request.SourceAction = SourceFileAction::Delete;
  testing::RecordingProgress progress;
  CipherBank ciphers;
  JobReport report;
  EncryptFiles(request, progress, ciphers, report);
  EXPECT_EQ(report.AlreadyDoneFiles, containers);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string now = Text(testing::ReadFile(files[i]));
    if (cases[i].container) {
      EXPECT_EQ(now, cases[i].start) << cases[i].what << ": a container must be left as it is";
    } else {
      // For the legacy header cut short it is the size that shows the encryption: that file begins
      // with "##$07" before the job too, but grows from 15 to 36 bytes.
      EXPECT_EQ(now.size(), cases[i].start.size() + kContainerOverhead) << cases[i].what << ": not encrypted";
      EXPECT_EQ(now.substr(0, 5), "##$07") << cases[i].what;
    }
  }
}

}  // namespace
}  // namespace quillock
