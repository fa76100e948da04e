// The one walk every job and front end expands a selection with.
#include "jobs/selection.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>

#include "common/system_only.h"
#include "common/temp_dir.h"
#include "platform/folder.h"
#include "platform/staged_file.h"

namespace quillock {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

std::vector<fs::path> FilePaths(const Selection& selection) { return selection.Paths(); }

std::vector<std::string> ProblemTexts(const Selection& selection) {
  std::vector<std::string> texts;
  for (const auto& problem : selection.problems) texts.push_back(problem.Text);
  return texts;
}

// d/a, d/.hidden, d/.quillock-…tmp (left), d/sub/b, d/sub/deeper/c.
struct Tree {
  TempDir dir;
  fs::path d = dir / "d";
  fs::path stale = d / ".quillock-00000000000000aa.tmp";
  Tree() {
    fs::create_directories(d / "sub/deeper");
    testing::WriteFile(d / "a", std::string("a"));
    testing::WriteFile(d / ".hidden", std::string("a\n"));
    testing::WriteFile(stale, std::string("left"));
    testing::WriteFile(d / "sub/b", std::string("b"));
    testing::WriteFile(d / "sub/deeper/c", std::string("c"));
  }
};

// Each purpose takes its own: a job leaves the hidden list and the staging
// files (naming the one nobody holds), a shred and a delete take them.
TEST(Selection, AWalkTakesWhatItsPurposeTakes) {
  Tree tree;
  const Selection job = ExpandSelection({tree.d}, {true, WalkFor::Job, {}});
  EXPECT_EQ(FilePaths(job), (std::vector<fs::path>{tree.d / "a", tree.d / "sub/b", tree.d / "sub/deeper/c"}));
  ASSERT_EQ(job.staging.size(), 1u);
  EXPECT_EQ(job.staging[0].path, tree.stale);
  EXPECT_FALSE(job.staging[0].held);
  EXPECT_TRUE(job.problems.empty());

  const Selection shred = ExpandSelection({tree.d}, {true, WalkFor::Shred, {}});
  EXPECT_EQ(FilePaths(shred), (std::vector<fs::path>{tree.d / ".hidden", tree.stale, tree.d / "a", tree.d / "sub/b",
                                                    tree.d / "sub/deeper/c"}));
  EXPECT_TRUE(shred.staging.empty());

  // The walked folders, deepest first, for their removal.
  std::vector<fs::path> order;
  for (std::size_t index : shred.FoldersDeepestFirst()) order.push_back(shred.folders[index].path);
  EXPECT_EQ(order, (std::vector<fs::path>{tree.d / "sub/deeper", tree.d / "sub", tree.d}));
}

// A staging file a running job holds is met but not said to be left behind.
TEST(Selection, AStagingFileARunningJobHoldsIsNotStale) {
  TempDir dir;
  testing::WriteFile(dir / "x", std::string("x"));
  std::error_code error;
  auto staged = platform::StagedFile::Create(dir.path(), error);
  ASSERT_TRUE(staged) << error.message();
  const Selection selection = ExpandSelection({dir / "x"}, {false, WalkFor::Job, {}});
  ASSERT_EQ(selection.staging.size(), 1u);
  EXPECT_TRUE(selection.staging[0].held);
  EXPECT_EQ(FilePaths(selection), std::vector<fs::path>{dir / "x"});
}

// What the walk does not take is named with the reason, chosen or met inside.
TEST(Selection, WhatIsNotTakenIsNamed_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("links and named pipes are made here on the Linux file system");
#ifndef _WIN32
  Tree tree;
  fs::create_directory(tree.dir / "out");
  fs::create_directory_symlink("../out", tree.d / "link");
  ASSERT_EQ(::mkfifo((tree.d / "sub/pipe").c_str(), 0600), 0);
  const fs::path missing = tree.dir / "missing", folder = tree.dir / "out";
  const Selection job = ExpandSelection({tree.d, missing}, {true, WalkFor::Job, {}});
  EXPECT_EQ(ProblemTexts(job), (std::vector<std::string>{(tree.d / "link").string() + ": is a symbolic link; skipped",
                                                         (tree.d / "sub/pipe").string() + ": is not a regular file; skipped",
                                                         missing.string() + ": no such file; skipped"}));
  const Selection flat = ExpandSelection({folder}, {false, WalkFor::Job, " (use -r)"});
  EXPECT_EQ(ProblemTexts(flat), std::vector<std::string>{folder.string() + ": is a folder; skipped (use -r)"});
  // A delete takes the link itself and the pipe: it removes entries.
  const Selection remove = ExpandSelection({tree.d}, {true, WalkFor::Delete, {}});
  EXPECT_TRUE(remove.problems.empty());
  EXPECT_EQ(std::count_if(remove.files.begin(), remove.files.end(),
                          [&](const SelectionFile& file) { return file.path == tree.d / "link"; }),
            1);
#endif
}

// Names are kept as the walk found them: any byte a file system allows.
TEST(Selection, ControlCharactersInNamesAreShownEscaped_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("a newline and an escape are no part of a Windows file name");
  TempDir dir;
  const fs::path odd = dir / "x\n  forged line\x1b[31m";
  const Selection selection = ExpandSelection({odd}, {false, WalkFor::Job, {}});
  ASSERT_EQ(selection.problems.size(), 1u);
  EXPECT_EQ(selection.problems[0].Text, (dir / "x\\n  forged line\\x1B[31m").string() + ": no such file; skipped");
}

// A plain list of files needs no walk: each file in the folder its path names.
TEST(Selection, APlainListKeepsItsOrderAndSharesFolders) {
  TempDir dir;
  const Selection selection({dir / "b", dir / "a", fs::path("relative")});
  EXPECT_EQ(FilePaths(selection), (std::vector<fs::path>{dir / "b", dir / "a", "relative"}));
  ASSERT_EQ(selection.folders.size(), 2u);
  EXPECT_EQ(selection.files[0].folder, selection.files[1].folder);
  EXPECT_EQ(selection.folders[selection.files[2].folder].path, ".");
  EXPECT_TRUE(selection.FoldersDeepestFirst().empty());
}

}  // namespace
}  // namespace quillock
