// Failures of the disk and the file system: each one named with its file and
// the system's reason, exit 1, and nothing half-written left behind.

#include <cstdlib>
#include <iostream>

#include "faults/fault_fixture.h"

namespace quillock::faults {
namespace {
using quillock::testing::WriteFile;

// Runs the program under a file size limit of kib KiB: a write past it fails
// as on a full disk (the signal it would raise is ignored, so the write
// returns EFBIG instead of ending the process).
std::vector<std::string> OnAFullDisk(int kib, const std::vector<std::string>& command) {
  std::vector<std::string> shell{"/bin/bash", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(kib) + "; exec \"$@\"",
                                 "full-disk"};
  shell.insert(shell.end(), command.begin(), command.end());
  return shell;
}

// Encryption and decryption onto a full disk exited 0 with a partial output
// (a 348,160-byte big.enc for a 700,000-byte file). Shredding writes over the
// bytes the file has and never grows it, so a full disk cannot stop it.
TEST_F(Faults, AFullDiskIsNamedAndLeavesNoPartialOutput) {
  struct Case {
    std::string command, action, algorithm;
  };
  const GeneratedBytes plain(700000, 11);
  for (const Case& c : {Case{"encrypt", "leave", "aead"}, Case{"encrypt", "delete", "aead"},
                        Case{"encrypt", "shred", "aead"}, Case{"encrypt", "delete", "blowfish"},
                        Case{"decrypt", "leave", "aead"}, Case{"decrypt", "delete", "aead"},
                        Case{"decrypt", "shred", "blowfish"}, Case{"encrypt", "shred", "age"},
                        Case{"decrypt", "leave", "age"}}) {
    SCOPED_TRACE(c.command + " -s " + c.action + " -a " + c.algorithm);
    const fs::path folder = dir / (c.command + c.action + c.algorithm), source = folder / "big";
    fs::create_directory(folder);
    plain.WriteTo(source);
    std::vector<std::string> args{"-s", c.action};
    if (c.command == "encrypt") {
      const auto algorithm = AlgorithmArgs(c.algorithm);
      args.insert(args.end(), algorithm.begin(), algorithm.end());
    } else {
      EncryptInPlace(source, c.algorithm);
    }
    const std::string sourceBytes = ReadText(source);
    args.push_back(source.string());

    const auto run = quillock::testing::Run(OnAFullDisk(300, Command(JobArgs(c.command, args))));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string verb = c.command == "encrypt" ? ": not encrypted, " : ": not decrypted, ";
    EXPECT_TRUE(Contains(run.err, source.string() + verb + "File too large.")) << run.err;
    EXPECT_TRUE(ReadText(source) == sourceBytes) << "the source changed";
    EXPECT_FALSE(fs::exists(source.string() + ".enc"));
    EXPECT_FALSE(fs::exists(source.string() + ".dec"));
    EXPECT_FALSE(fs::exists(source.string() + ".age"));
    EXPECT_TRUE(StagingFilesIn(folder).empty());
  }
}

// A file size limit ended the program by its signal (exit 153) without a
// word, leaving a staging file: the write past it is a failure of that file.
TEST_F(Faults, AFileSizeLimitIsAFailureOfThatFile) {
  if (!fs::exists("/usr/bin/prlimit")) GTEST_SKIP() << "prlimit is not installed";
  const fs::path big = dir / "big", small = dir / "small";
  const GeneratedBytes plain(2'000'000, 12);
  plain.WriteTo(big);
  WriteFile(small, std::string("small\n"));
  std::vector<std::string> command{"/usr/bin/prlimit", "--fsize=1000000"};
  for (const auto& arg : Command(JobArgs("encrypt", {"-s", "delete", big.string(), small.string()})))
    command.push_back(arg);
  const auto run = quillock::testing::Run(command);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, big.string() + ": not encrypted, File too large.")) << run.err;
  EXPECT_TRUE(plain.Matches(big));
  EXPECT_TRUE(StagingFilesIn(dir.path()).empty());
  EXPECT_FALSE(HoldsText(small, "small\n")) << "the job did not go on to the next file";
}

// A path behind a folder the user cannot search was called "no such file",
// and an output that cannot be created under /proc was reported as its
// source missing: each is said as it is.
TEST_F(Faults, WhatCannotBeReachedIsNamedWithTheTrueReason) {
  const fs::path locked = dir / "locked", file = locked / "x", password = dir / "pw";
  fs::permissions(dir.path(), fs::perms(0755));
  fs::create_directory(locked);
  WriteFile(file, std::string("x\n"));
  fs::permissions(locked, fs::perms(0700));
  fs::permissions(password, fs::perms(0644));
  const auto behind = quillock::testing::Run(
      AsUnprivileged(Command({"encrypt", "-q", "--password-file", password.string(), file.string()})));
  EXPECT_EQ(behind.exitCode, 1) << behind.err;
  EXPECT_TRUE(Contains(behind.err, file.string() + ": Permission denied; skipped")) << behind.err;
  EXPECT_FALSE(Contains(behind.err, "no such file")) << behind.err;

  const auto proc = Job("encrypt", {"-s", "leave", "/proc/self/status"});
  EXPECT_EQ(proc.exitCode, 1) << proc.err;
  EXPECT_TRUE(Contains(proc.err, "/proc/self/status: not encrypted, its output cannot be created in /proc/self: "))
      << proc.err;
}

// Shred exited 0 for a file it could not remove: in a read-only folder the
// wiped file stayed, and /proc/self/comm cannot be wiped at all.
TEST_F(Faults, AFileShredCannotRemoveIsAFailure) {
  const auto proc = Cli({"shred", "-y", "/proc/self/comm"});
  EXPECT_EQ(proc.exitCode, 1);
  EXPECT_TRUE(Contains(proc.err, "/proc/self/comm: not shredded, ")) << proc.err;

  // The folder refuses the rename and the delete to the user running the
  // shred, the file itself is theirs to write.
  const fs::path folder = dir / "ro", file = folder / "f";
  fs::permissions(dir.path(), fs::perms(0755));
  fs::create_directory(folder);
  WriteFile(file, std::string("secret\n"));
  fs::permissions(file, fs::perms(0666));
  fs::permissions(folder, fs::perms(0555));
  const auto readOnly = quillock::testing::Run(AsUnprivileged(Command({"shred", "-y", file.string()})));
  fs::permissions(folder, fs::perms(0755));
  EXPECT_EQ(readOnly.exitCode, 1);
  EXPECT_TRUE(Contains(readOnly.err, file.string() + ": overwritten, but not deleted, Permission denied."))
      << readOnly.err;
  EXPECT_TRUE(fs::exists(file));
}

// The wipe wrote its three passes and synced once at the end: the first two
// might never reach the device. Each pass is flushed before the next.
TEST_F(Faults, EveryWipePassIsFlushedToTheDisk) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  const fs::path file = dir / "wiped", trace = dir / "trace";
  GeneratedBytes(1 << 20, 3).WriteTo(file);

  // A sanitizer build's leak check cannot run under a tracer: the traced
  // program goes without it.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") + ":detect_leaks=0";
  const auto run =
      quillock::testing::Run({"/usr/bin/strace", "-f", "-y", "-e", "trace=fsync,fdatasync", "-o", trace.string(),
                              "/usr/bin/env", options, QUILLOCK_CLI_PATH, "shred", "-y", file.string()});
  if (run.exitCode != 0 && Contains(run.err, "PTRACE")) GTEST_SKIP() << "tracing is not allowed here: " << run.err;
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(fs::exists(file));

  // strace -y prints each descriptor with its path: fsync(3</…/wiped>) = 0
  std::ifstream lines(trace);
  int syncsOfTheFile = 0;
  for (std::string line; std::getline(lines, line);)
    if (Contains(line, "sync(") && Contains(line, file.string() + ">") && Contains(line, "= 0")) ++syncsOfTheFile;
  EXPECT_GE(syncsOfTheFile, 3) << ReadText(trace);
}

}  // namespace
}  // namespace quillock::faults
