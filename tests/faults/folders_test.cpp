// Folder jobs and shreds that could not do everything: each entry left
// undone is named with the system's reason and the exit status is 1; a file
// another program has open is not shredded; names are shown escaped.

#include "faults/fault_fixture.h"

namespace quillock::faults {
namespace {
using quillock::testing::WriteFile;

// A recursive job followed a folder swapped for a link out of the selected
// folder: shred -r wiped the files the link led to and deleted the moved
// folder's files unwiped; encrypt -r -s delete turned the files outside into
// containers. The swap comes once the job is at work on the selected
// folder's first files, well before it reaches the sub-folder.
TEST_F(Faults, AFolderSwappedForALinkDuringTheJobLeadsNowhere) {
  struct Case {
    std::vector<std::string> args;
    bool (*firstFileDone)(const fs::path& file);
  };
  const Case cases[] = {
      {{"shred", "-q", "-y", "-r"}, [](const fs::path& file) { return !fs::exists(file); }},
      // Looked at without opening it: an open would make the job find it in use.
      {JobArgs("encrypt", {"-r", "-s", "delete", "-a", "blowfish"}),
       [](const fs::path& file) {
         std::error_code error;
         return fs::file_size(file, error) == (1u << 20) + 21;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const fs::path d = dir / "d", sub = d / "sub", out = dir / "out";
    fs::remove_all(d);
    fs::remove_all(out);
    fs::create_directories(sub);
    fs::create_directories(out);
    for (const char* name : {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"})
      GeneratedBytes(1 << 20, std::uint64_t(name[1])).WriteTo(d / name);
    for (const char* name : {"f1", "f2", "f3"}) {
      WriteFile(sub / name, std::string("mine ") + name);
      WriteFile(out / name, std::string("theirs ") + name);
    }
    auto args = c.args;
    args.push_back(d.string());
    BackgroundRun job(Command(args), dir / "job.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!c.firstFileDone(d / "a0") && job.Running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    fs::rename(sub, d / "sub.real");
    fs::create_directory_symlink("../out", sub);
    const bool swappedInTime = job.Running() && fs::exists(d / "sub.real/f1") && HoldsText(d / "sub.real/f1", "mine f1");
    EXPECT_EQ(job.Wait(), 1) << job.Messages();
    ASSERT_TRUE(swappedInTime) << "the job reached the sub-folder before the swap: " << job.Messages();
    for (const char* name : {"f1", "f2", "f3"}) {
      EXPECT_TRUE(HoldsText(out / name, std::string("theirs ") + name)) << name;
      EXPECT_TRUE(HoldsText(d / "sub.real" / name, std::string("mine ") + name)) << name;
      EXPECT_TRUE(Contains(job.Messages(), (sub / name).string() + ": not ")) << job.Messages();
    }
    EXPECT_TRUE(Contains(job.Messages(), "its folder " + sub.string() + " was replaced by a symbolic link during the job"))
        << job.Messages();
  }
}

// t/a, and t/inner/b in a folder the user running the job cannot open.
struct Unreadable {
  fs::path t, inner;
  explicit Unreadable(const fs::path& dir) : t(dir / "t"), inner(dir / "t/inner") {
    fs::permissions(dir, fs::perms(0755));
    fs::create_directories(inner);
    WriteFile(t / "a", std::string("a\n"));
    WriteFile(inner / "b", std::string("b\n"));
    fs::permissions(t / "a", fs::perms(0666));
    fs::permissions(t, fs::perms(0777));
    fs::permissions(inner, fs::perms::none);
  }
  ~Unreadable() { fs::permissions(inner, fs::perms(0755)); }
};

// An unreadable sub-folder: shred -r exited 0 printing only "folder not
// removed", and encrypt -r was silent and exited 0.
TEST_F(Faults, AnUnreadableSubFolderIsNamedAndFailsTheJob) {
  const Unreadable tree(dir.path());
  const fs::path password = dir / "pw";
  fs::permissions(password, fs::perms(0644));
  const std::string named = tree.inner.string() + ": the folder cannot be opened: Permission denied; what it holds is skipped";

  const auto encrypt = quillock::testing::Run(AsUnprivileged(
      Command({"encrypt", "-q", "-r", "--kdf", "interactive", "--password-file", password.string(), tree.t.string()})));
  EXPECT_EQ(encrypt.exitCode, 1) << encrypt.err;
  EXPECT_TRUE(Contains(encrypt.err, named)) << encrypt.err;

  const auto shred = quillock::testing::Run(AsUnprivileged(Command({"shred", "-y", "-r", tree.t.string()})));
  EXPECT_EQ(shred.exitCode, 1) << shred.err;
  EXPECT_TRUE(Contains(shred.err, named)) << shred.err;
  EXPECT_TRUE(Contains(shred.err, tree.t.string() + ": folder not removed, it still holds inner.")) << shred.err;
  EXPECT_FALSE(fs::exists(tree.t / "a"));
  fs::permissions(tree.inner, fs::perms(0755));
  EXPECT_EQ(ReadText(tree.inner / "b"), "b\n");
}

// shred of a file another process had open for writing exited 0, and the
// writer's later bytes stayed on the disk; encrypt -s shred already refused
// the same file as in use.
TEST_F(Faults, ShredRefusesAFileAnotherProgramHasOpen) {
  const fs::path file = dir / "written";
  WriteFile(file, std::string("being written\n"));
  {
    quillock::testing::FileHolder writer(file, false);
    ASSERT_TRUE(writer.holding());
    const auto run = Cli({"shred", "-y", file.string()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, file.string() + ": not shredded, it is in use by another program.")) << run.err;
    EXPECT_TRUE(Contains(run.err, "Some files can not be shredded because they are in use.!")) << run.err;
  }
  EXPECT_EQ(ReadText(file), "being written\n");
}

// Every shred failure ended with "...because they are in use.!" whatever
// its reason; the sentence is for files in use only.
TEST_F(Faults, AShredFailureSaysItsOwnReason) {
  const auto run = Cli({"shred", "-y", "/proc/self/comm"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.err, "/proc/self/comm: not shredded, a pass could not be written: ")) << run.err;
  EXPECT_FALSE(Contains(run.err, "in use")) << run.err;
}

// File names were printed raw: an escape sequence reached the terminal, and
// a newline forged a message line of its own.
TEST_F(Faults, NamesAreShownWithTheirControlCharactersEscaped) {
  const fs::path odd = dir / "x\n  forged: not encrypted, it is fine.\x1b[2J";
  WriteFile(dir / "plain", std::string("plain\n"));
  const auto run = Job("encrypt", {(dir / "plain").string(), odd.string()});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, (dir / "x\\n  forged: not encrypted, it is fine.\\x1B[2J").string() +
                                    ": no such file; skipped"))
      << run.err;
  EXPECT_FALSE(Contains(run.err, "\x1b")) << run.err;
  EXPECT_FALSE(Contains(run.err, "\n  forged")) << run.err;
}

}  // namespace
}  // namespace quillock::faults
