// Other processes at work on a job's file while it runs: a second job, or the
// user replacing or appending to the source. The job waits for its staging
// file to appear before interfering, so the moment is inside the job however
// loaded the machine is.

#include <cstdlib>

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

// A job with Delete, and what happens to its source while it runs.
struct ChangeCase {
  std::string command, change, algorithm;
  std::string Verb() const { return command == "encrypt" ? ": not encrypted, " : ": not decrypted, "; }
  std::string OutputName() const { return "doc" + OutputExtension(command, algorithm); }
};

// A source replaced during a job with Delete was deleted, the new file with
// it; bytes appended during encryption were dropped. The file is kept, with
// the job's output beside it under the usual name.
TEST_F(Faults, ASourceChangedDuringTheJobIsKept) {
  const GeneratedBytes plain(kLarge, 22);
  // Whether output is what the job makes of plain: a container of it, or it.
  auto holdsTheOutput = [&](const ChangeCase& c, const fs::path& output) {
    return c.command == "encrypt" ? DecryptsTo(output, plain) : plain.Matches(output);
  };
  for (const ChangeCase& c : {ChangeCase{"encrypt", "replaced", "aead"}, ChangeCase{"encrypt", "appended", "aead"},
                              ChangeCase{"encrypt", "replaced", "blowfish"}, ChangeCase{"decrypt", "replaced", "aead"},
                              ChangeCase{"decrypt", "appended", "blowfish"}, ChangeCase{"encrypt", "appended", "age"},
                              ChangeCase{"decrypt", "replaced", "age"}, ChangeCase{"decrypt", "appended", "age"}}) {
    SCOPED_TRACE(c.command + " " + c.change + " " + c.algorithm);
    const fs::path folder = dir / (c.command + c.change + c.algorithm), file = folder / "doc",
                   output = folder / c.OutputName();
    fs::create_directory(folder);
    plain.WriteTo(file);
    std::vector<std::string> args{"-s", "delete", file.string()};
    if (c.command == "encrypt") {
      const auto algorithm = AlgorithmArgs(c.algorithm);
      args.insert(args.begin(), algorithm.begin(), algorithm.end());
    } else {
      EncryptInPlace(file, c.algorithm);
    }
    const auto sizeBefore = fs::file_size(file);

    BackgroundRun job(Command(JobArgs(c.command, args)), dir / "job.log");
    ASSERT_TRUE(job.WaitForStaging(folder)) << job.Messages();
    if (c.change == "replaced") {
      WriteFile(folder / "doc.new", std::string("NEW\n"));
      fs::rename(folder / "doc.new", file);  // what mv does
    } else {
      std::ofstream(file, std::ios::app) << "APPENDED\n";
    }
    const bool changedInTime = job.Running();
    EXPECT_EQ(job.Wait(), 1) << job.Messages();
    ASSERT_TRUE(changedInTime) << "the job ended before the change: the file is too small for this machine";

    EXPECT_TRUE(Contains(job.Messages(), file.string() + c.Verb() + "the file changed during the job, so it was "
                                                                   "kept; the output is " + c.OutputName() + "."))
        << job.Messages();
    if (c.change == "replaced") {
      EXPECT_TRUE(HoldsText(file, "NEW\n"));
    } else {
      EXPECT_EQ(fs::file_size(file), sizeBefore + 9);
    }
    EXPECT_TRUE(holdsTheOutput(c, output)) << c.OutputName() << " does not hold the bytes the job read";
    EXPECT_TRUE(StagingFilesIn(folder).empty());
    fs::remove_all(folder);
  }
}

// When the source changed during a job with Delete, the output stays beside
// it, but never by taking the place of an unrelated doc.enc (doc.dec): an
// output takes the place of nothing but its own source.
TEST_F(Faults, AChangedSourceNeverDisplacesAFileAtTheOutputName) {
  const GeneratedBytes plain(kLarge, 23);
  // Whether output is what the job makes of plain: a container of it, or it.
  auto holdsTheOutput = [&](const ChangeCase& c, const fs::path& output) {
    return c.command == "encrypt" ? DecryptsTo(output, plain) : plain.Matches(output);
  };
  for (const ChangeCase& c : {ChangeCase{"encrypt", "replaced", "aead"}, ChangeCase{"decrypt", "replaced", "aead"}}) {
    SCOPED_TRACE(c.command);
    const fs::path folder = dir / c.command, file = folder / "doc", unrelated = folder / c.OutputName();
    fs::create_directory(folder);
    plain.WriteTo(file);
    if (c.command == "decrypt") EncryptInPlace(file);
    WriteFile(unrelated, std::string("unrelated\n"));

    BackgroundRun job(Command(JobArgs(c.command, {"-s", "delete", file.string()})), dir / "job.log");
    ASSERT_TRUE(job.WaitForStaging(folder)) << job.Messages();
    WriteFile(folder / "doc.new", std::string("NEW\n"));
    fs::rename(folder / "doc.new", file);
    const bool changedInTime = job.Running();
    EXPECT_EQ(job.Wait(), 1) << job.Messages();
    ASSERT_TRUE(changedInTime) << "the job ended before the change: the file is too small for this machine";

    EXPECT_TRUE(HoldsText(file, "NEW\n"));
    EXPECT_TRUE(HoldsText(unrelated, "unrelated\n"))
        << "the unrelated " << c.OutputName() << " is gone; " << job.Messages();
    // The bytes the job read are kept under a visible name of their own
    // beside it, never only under a staging name.
    const fs::path variant = folder / (c.command == "encrypt" ? "doc (2).enc" : "doc (2).dec");
    EXPECT_TRUE(holdsTheOutput(c, variant)) << job.Messages();
    EXPECT_TRUE(Contains(job.Messages(), "the output is " + variant.filename().string() + ".")) << job.Messages();
    EXPECT_TRUE(StagingFilesIn(folder).empty());
    fs::remove_all(folder);
  }
}

// A file moved over the source just before the job's last rename was lost:
// its bytes went, and the job exited 0. The last step checks what it
// replaces. A tracer holds the job at that rename (the first the job makes)
// until the user's mv has come, so the moment is exact.
TEST_F(Faults, AFileMovedOverTheSourceAtTheLastStepIsKept) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") + ":detect_leaks=0";
  for (const std::string command : {"encrypt", "decrypt"}) {
    SCOPED_TRACE(command);
    const fs::path folder = dir / command, x = folder / "x", y = folder / "y", trace = dir / (command + ".trace");
    const fs::path output = folder / (command == "encrypt" ? "x.enc" : "x.dec");
    fs::create_directory(folder);
    const GeneratedBytes plain(100000, 31);
    plain.WriteTo(x);
    if (command == "decrypt") EncryptInPlace(x);
    WriteFile(y, std::string("precious\n"));
    std::vector<std::string> traced{"/usr/bin/strace", "-f", "-o", trace.string(), "-e", "trace=rename,renameat,renameat2",
                                    "-e", "inject=rename,renameat,renameat2:delay_enter=3000000:when=1",
                                    "/usr/bin/env", options};
    for (const auto& arg : Command(JobArgs(command, {"-s", "delete", x.string()}))) traced.push_back(arg);

    BackgroundRun job(traced, dir / "job.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Contains(ReadText(trace), "rename") && job.Running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fs::rename(y, x);
    const bool movedInTime = job.Running();
    const int exitCode = job.Wait();
    if (Contains(job.Messages(), "PTRACE")) GTEST_SKIP() << "tracing is not allowed here: " << job.Messages();
    ASSERT_TRUE(movedInTime) << "the job ended before the move";
    EXPECT_EQ(exitCode, 1) << job.Messages();
    EXPECT_TRUE(HoldsText(x, "precious\n"));
    EXPECT_TRUE(command == "encrypt" ? DecryptsTo(output, plain) : plain.Matches(output));
    EXPECT_TRUE(Contains(job.Messages(), x.string() + (command == "encrypt" ? ": not encrypted" : ": not decrypted") +
                                             ", it was replaced during the job; both kept, the output is " +
                                             output.filename().string() + "."))
        << job.Messages();
    EXPECT_TRUE(StagingFilesIn(folder).empty());
  }
}

}  // namespace
}  // namespace quillock::faults
