/*
 * Follows an output file that is written under a staging name and takes its real name only at the
 * end. Stage opens the directory, creates the staged file in it and writes the text; a test then
 * commits it, swaps it in for an expected file or destroys it uncommitted. The results are read
 * back by path, and entry counts show that no staging file stays behind.
 */
#include "platform/staged_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "common/system_only.h"
#include "common/temp_dir.h"

namespace quillock::platform {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;
using Replacement = StagedFile::Replacement;

std::string Text(const fs::path& path) {
  const auto bytes = testing::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Members are destroyed in reverse order, so the staged file goes before the folder it was created
// in. Keep `folder` declared first.
struct StagedIn {
  std::unique_ptr<Folder> folder;
  std::unique_ptr<StagedFile> staged;
};

// One expectation covers both steps: if the folder does not open, `staged` stays null and `error`
// still holds the reason from the open.
StagedIn Stage(const fs::path& where, const std::string& text) {
  StagedIn in;
  std::error_code error;
  in.folder = Folder::Open(where, LastStep::NoFollow, error);
  if (in.folder) in.staged = StagedFile::Create(*in.folder, error);
  EXPECT_TRUE(in.staged) << error.message();
  if (in.staged) in.staged->Output().Write(text.data(), text.size());
  return in;
}

// Counts files and directories directly inside, without descending; the iterator skips "." and
// "..", so 0 means an empty directory.
std::size_t EntriesIn(const fs::path& folder) {
  return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// While it is written a staged file is private and held: a clean-up leaves
// it; once named it has its final permissions and nothing holds it.
TEST(StagedFile, IsPrivateAndHeldUntilItHasItsName) {
  TempDir dir;
  auto in = Stage(dir.path(), "output");
  // Copied now because the check after Commit needs the name the file had before it.
  const fs::path staging = in.staged->CurrentName();
  EXPECT_TRUE(IsStagingName(staging));
  EXPECT_TRUE(HeldByAJob(*in.folder, staging));
  std::error_code error;
  EXPECT_EQ(RemoveIfStale(*in.folder, staging, error), StaleStaging::Held);
#ifndef _WIN32
  EXPECT_EQ(fs::status(dir.path() / staging).permissions(), fs::perms(0600));
#endif
  // Asked for before Commit, while the file still has its private mode, and checked below under
  // the final name.
  in.staged->SetFinalPermissions(0640);
  ASSERT_TRUE(in.staged->Commit("out", false, error)) << error.message();
  EXPECT_FALSE(fs::exists(dir.path() / staging));
  EXPECT_EQ(Text(dir / "out"), "output");
  EXPECT_FALSE(HeldByAJob(*in.folder, "out"));
#ifndef _WIN32
  EXPECT_EQ(fs::status(dir / "out").permissions(), fs::perms(0640));
#endif
}

// A staging file nobody holds is what an interrupted job left: it goes.
TEST(StagedFile, OneLeftByAnInterruptedJobIsRemoved) {
  TempDir dir;
  testing::WriteFile(dir / ".quillock-0123456789abcdef.tmp", std::string("left"));
  // A second staging file, this one held, lies in the same directory, so the clean-up has to tell
  // the two apart by who holds them and not by name.
  auto in = Stage(dir.path(), "running");
  std::error_code error;
  EXPECT_FALSE(HeldByAJob(*in.folder, ".quillock-0123456789abcdef.tmp"));
  EXPECT_EQ(RemoveIfStale(*in.folder, ".quillock-0123456789abcdef.tmp", error), StaleStaging::Removed);
  EXPECT_FALSE(fs::exists(dir / ".quillock-0123456789abcdef.tmp"));
  EXPECT_TRUE(fs::exists(dir.path() / in.staged->CurrentName()));
  // Destroying a staged file that was never committed deletes it, which takes the directory from
  // one entry to none.
  in.staged.reset();
  EXPECT_EQ(EntriesIn(dir.path()), 0u);
}

TEST(StagedFile, CommitWithoutReplaceKeepsATakenName) {
  TempDir dir;
  testing::WriteFile(dir / "taken", std::string("theirs"));
  auto in = Stage(dir.path(), "output");
  std::error_code error;
  EXPECT_FALSE(in.staged->Commit("taken", false, error));
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_EQ(Text(dir / "taken"), "theirs");
  // The refused Commit left the staged file usable: the same object commits again, this time
  // allowed to replace.
  ASSERT_TRUE(in.staged->Commit("taken", true, error)) << error.message();
  EXPECT_EQ(Text(dir / "taken"), "output");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

// The checked replacement takes the place of the expected file only: a
// file put at the name meanwhile, or a name gone, leaves everything as it is.
TEST(StagedFile, ReplacesOnlyTheExpectedFile) {
  // `change` runs between taking the identity and the replacement. A null `nameHolds` means that
  // nothing may exist at the name afterwards.
  struct Case {
    const char* name;
    void (*change)(const fs::path& dir);
    Replacement outcome;
    const char* nameHolds;  // afterwards
  };
  const Case cases[] = {
      {"unchanged", [](const fs::path&) {}, Replacement::Done, "output"},
      {"replaced",
       [](const fs::path& dir) {
         // A new file is renamed over "source" instead of writing into it, because writing in
         // place could keep the identity and the change would go unnoticed.
         testing::WriteFile(dir / "other", std::string("other"));
         fs::rename(dir / "other", dir / "source");
       },
       Replacement::NotExpected, "other"},
      {"removed", [](const fs::path& dir) { fs::remove(dir / "source"); }, Replacement::Missing, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::WriteFile(dir / "source", std::string("source"));
    // Taken before `change` runs, so it describes the original file whatever the name leads to
    // later.
    const auto expected = IdentityOf(dir / "source");
    ASSERT_TRUE(expected);
    auto in = Stage(dir.path(), "output");
    c.change(dir.path());
    std::error_code error;
    EXPECT_EQ(in.staged->ReplaceChecked("source", *expected, error), c.outcome) << error.message();
    if (c.nameHolds) {
      EXPECT_EQ(Text(dir / "source"), c.nameHolds);
    } else {
      EXPECT_FALSE(fs::exists(dir / "source"));
    }
    // The output is still there when it did not take the name.
    EXPECT_EQ(in.staged->Staged(), c.outcome != Replacement::Done);
    // After a refusal the output must still be complete under its staging name, so a caller could
    // try again or drop it.
    if (in.staged->Staged()) {
      EXPECT_EQ(Text(in.staged->CurrentPath()), "output");
    }
    in.staged.reset();
    // With the staged file gone only "source" can remain: the output or the other file gives 1,
    // and the removed case gives 0.
    EXPECT_EQ(EntriesIn(dir.path()), c.nameHolds ? 1u : 0u);
  }
}

}  // namespace
}  // namespace quillock::platform
