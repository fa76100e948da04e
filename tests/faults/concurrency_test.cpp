// Other processes at work on a job's file while it runs: a second job, or the
// user replacing or appending to the source. The job waits for its staging
// file to appear before interfering, so the moment is inside the job however
// loaded the machine is.

#include "faults/fault_fixture.h"

namespace quillock::faults {
namespace {
using quillock::testing::WriteFile;

constexpr std::uint64_t kLarge = 300ull << 20;

// Two jobs on one file could both succeed and leave nothing: between closing
// the source and renaming its container the first held no handle, so the
// second's in-use test passed.
TEST_F(Faults, ASecondJobOnTheSameFileFindsItInUse) {
  const fs::path folder = dir / "d", file = folder / "large";
  fs::create_directory(folder);
  const GeneratedBytes plain(kLarge, 21);
  plain.WriteTo(file);

  BackgroundRun first(Command(JobArgs("encrypt", {"-s", "delete", file.string()})), dir / "first.log");
  ASSERT_TRUE(first.WaitForStaging(folder)) << first.Messages();
  const auto second = Job("encrypt", {"-s", "delete", file.string()});
  const bool overlapped = first.Running();
  EXPECT_EQ(first.Wait(), 0) << first.Messages();
  ASSERT_TRUE(overlapped) << "the first job ended before the second had tried: the file is too small for this machine";

  EXPECT_EQ(second.exitCode, 1) << second.err;
  EXPECT_TRUE(Contains(second.err, "  1 file(s) skiped because file(s) in use.")) << second.err;
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path());
  ASSERT_EQ(left, std::vector<fs::path>{file});
  EXPECT_TRUE(DecryptsTo(file, plain));
}

// A source replaced during an encrypt -s delete was deleted, the new file
// with it; bytes appended during the job were dropped. The file is kept,
// with the bytes that were read in X.enc beside it.
TEST_F(Faults, ASourceChangedDuringTheJobIsKept) {
  struct Case {
    std::string change, algorithm;
  };
  const GeneratedBytes plain(kLarge, 22);
  for (const Case& c : {Case{"replaced", "aead"}, Case{"appended", "aead"}, Case{"replaced", "blowfish"}}) {
    SCOPED_TRACE(c.change + " " + c.algorithm);
    const fs::path folder = dir / (c.change + c.algorithm), file = folder / "doc", output = folder / "doc.enc";
    fs::create_directory(folder);
    plain.WriteTo(file);

    BackgroundRun job(Command(JobArgs("encrypt", {"-a", c.algorithm, "-s", "delete", file.string()})),
                      dir / "job.log");
    ASSERT_TRUE(job.WaitForStaging(folder)) << job.Messages();
    std::string expected;
    if (c.change == "replaced") {
      WriteFile(folder / "doc.new", std::string("NEW\n"));
      fs::rename(folder / "doc.new", file);  // what mv does
      expected = "NEW\n";
    } else {
      std::ofstream(file, std::ios::app) << "APPENDED\n";
    }
    const bool changedInTime = job.Running();
    EXPECT_EQ(job.Wait(), 1) << job.Messages();
    ASSERT_TRUE(changedInTime) << "the job ended before the change: the file is too small for this machine";

    EXPECT_TRUE(Contains(job.Messages(), file.string() + ": not encrypted, the file changed during the job, so it "
                                                         "was kept; the output is doc.enc."))
        << job.Messages();
    if (c.change == "replaced") {
      EXPECT_EQ(ReadText(file), expected);
    } else {
      EXPECT_EQ(fs::file_size(file), kLarge + 9);
    }
    EXPECT_TRUE(DecryptsTo(output, plain)) << "doc.enc does not hold the bytes the job read";
    EXPECT_TRUE(StagingFilesIn(folder).empty());
    fs::remove_all(folder);
  }
}

// ENGINE FAULT, reported to the lead: when the source changed during an
// encrypt -s delete, its output was renamed over an unrelated doc.enc beside
// it (the keep-both path replaces the name), so that file's bytes were lost.
// An output takes the place of nothing but its own source.
TEST_F(Faults, AChangedSourceNeverDisplacesAFileAtTheOutputName) {
  const fs::path folder = dir / "d", file = folder / "doc", unrelated = folder / "doc.enc";
  fs::create_directory(folder);
  const GeneratedBytes plain(kLarge, 23);
  plain.WriteTo(file);
  WriteFile(unrelated, std::string("unrelated\n"));

  BackgroundRun job(Command(JobArgs("encrypt", {"-s", "delete", file.string()})), dir / "job.log");
  ASSERT_TRUE(job.WaitForStaging(folder)) << job.Messages();
  WriteFile(folder / "doc.new", std::string("NEW\n"));
  fs::rename(folder / "doc.new", file);
  const bool changedInTime = job.Running();
  EXPECT_EQ(job.Wait(), 1) << job.Messages();
  ASSERT_TRUE(changedInTime) << "the job ended before the change: the file is too small for this machine";

  EXPECT_EQ(ReadText(file), "NEW\n");
  EXPECT_EQ(ReadText(unrelated), "unrelated\n") << job.Messages();
  // The bytes the job read are somewhere complete: under a staging name at worst.
  bool outputKept = false;
  for (const auto& staged : StagingFilesIn(folder)) outputKept = outputKept || DecryptsTo(staged, plain);
  EXPECT_TRUE(outputKept || DecryptsTo(unrelated, plain)) << job.Messages();
}

}  // namespace
}  // namespace quillock::faults
