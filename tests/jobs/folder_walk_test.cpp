// Folder jobs work through the folders their walk found: a sub-folder
// swapped for a link, or for another folder, at the very moment the job
// enters it leads the job nowhere; what the job did not do is named, and a
// folder goes only when the job emptied it.
#include <gtest/gtest.h>

#include <functional>

#include "common/system_only.h"
#include "common/temp_dir.h"
#include "jobs/jobs.h"
#include "jobs/removal.h"
#include "triggered_progress.h"

namespace quillock {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;
using testing::TriggeredProgress;

std::string Text(const fs::path& path) {
  const auto bytes = testing::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

enum class Kind { Encrypt, Shred, Delete };

struct KindCase {
  Kind kind;
  const char* verb;     // of the file lines
  const char* current;  // the current text as the job enters a file
};

const KindCase kKinds[] = {
    {Kind::Encrypt, "not encrypted", "Encrypting: "},
    {Kind::Shred, "not shredded", "Shredding: "},
    {Kind::Delete, "not deleted", "Deleting: "},
};

JobReport RunOver(const KindCase& kind, const fs::path& folder, WalkFor purpose, TriggeredProgress& progress) {
  Selection selection = ExpandSelection({folder}, {true, purpose, {}});
  JobReport report;
  if (kind.kind == Kind::Encrypt) {
    JobRequest request{std::move(selection), "pw", 0, SourceFileAction::Delete, false, false};
    CipherBank ciphers;
    EncryptFiles(request, progress, ciphers, report);
  } else {
    RemovalRequest request{std::move(selection), true};
    (kind.kind == Kind::Shred ? ShredFiles : DeleteFiles)(request, progress, report);
  }
  return report;
}

// d/a, then d/sub/f1 and d/sub/f2; out/f1 and out/f2 beside d.
struct Tree {
  TempDir dir;
  fs::path d = dir / "d", sub = d / "sub", out = dir / "out";
  Tree() {
    fs::create_directories(sub);
    fs::create_directories(out);
    testing::WriteFile(d / "a", std::string("a"));
    for (const char* name : {"f1", "f2"}) {
      testing::WriteFile(sub / name, std::string("mine ") + name);
      testing::WriteFile(out / name, std::string("theirs ") + name);
    }
  }
};

// The swap comes as the job enters d/sub's first file: d/sub moves away and
// a link to out, or another folder, takes its name. Neither out's files nor
// those of the folder that moved away are touched; each file not done is
// named with the reason, and d stays.
TEST(FolderWalk, AFolderSwappedAsTheJobEntersItLeadsNowhere) {
  struct Swap {
    const char* name;
    bool link;
    const char* reason;
  };
  const Swap swaps[] = {{"a link", true, "was replaced by a symbolic link during the job"},
                        {"another folder", false, "was replaced during the job"}};
  for (const KindCase& kind : kKinds) {
    for (const Swap& swap : swaps) {
      SCOPED_TRACE(std::string(kind.current) + swap.name);
#ifdef _WIN32
      if (swap.link) continue;  // Wine cannot make a symbolic link
#endif
      Tree tree;
      TriggeredProgress progress(std::string(kind.current) + "f1", [&] {
        fs::rename(tree.sub, tree.dir / "d/sub.moved");
        if (swap.link) {
          fs::create_directory_symlink("../out", tree.sub);
        } else {
          fs::create_directory(tree.sub);
          for (const char* name : {"f1", "f2"}) testing::WriteFile(tree.sub / name, std::string("new ") + name);
        }
      });
      const WalkFor purpose = kind.kind == Kind::Encrypt ? WalkFor::Job
                              : kind.kind == Kind::Shred ? WalkFor::Shred
                                                         : WalkFor::Delete;
      const JobReport report = RunOver(kind, tree.d, purpose, progress);
      ASSERT_TRUE(progress.reached);

      for (const char* name : {"f1", "f2"}) {
        EXPECT_EQ(Text(tree.out / name), std::string("theirs ") + name);
        EXPECT_EQ(Text(tree.dir / "d/sub.moved" / name), std::string("mine ") + name);
        if (!swap.link) {
          EXPECT_EQ(Text(tree.sub / name), std::string("new ") + name);
        }
        EXPECT_TRUE(Contains(progress.log, "  " + (tree.sub / name).string() + ": " + kind.verb + ", its folder " +
                                               tree.sub.string() + " " + swap.reason + "."))
            << ::testing::PrintToString(progress.log);
      }
      EXPECT_EQ(report.FilesDone, 1u);
      EXPECT_TRUE(fs::exists(tree.d));
      if (kind.kind != Kind::Encrypt) {
        EXPECT_TRUE(Contains(progress.log, "  " + tree.d.string() + ": folder not removed, it still holds sub, sub.moved."))
            << ::testing::PrintToString(progress.log);
      }
    }
  }
}

// A file put into a folder while it is shredded or deleted is no file the
// job took: it stays, whole, and so does its folder, named with what it holds.
TEST(FolderWalk, AFileAddedDuringTheJobKeepsItsFolder) {
  for (const KindCase& kind : {kKinds[1], kKinds[2]}) {
    SCOPED_TRACE(kind.current);
    Tree tree;
    TriggeredProgress progress(std::string(kind.current) + "a",
                               [&] { testing::WriteFile(tree.sub / "new", std::string("added")); });
    const JobReport report =
        RunOver(kind, tree.d, kind.kind == Kind::Shred ? WalkFor::Shred : WalkFor::Delete, progress);
    EXPECT_EQ(Text(tree.sub / "new"), "added");
    EXPECT_FALSE(fs::exists(tree.d / "a"));
    EXPECT_FALSE(fs::exists(tree.sub / "f1"));
    EXPECT_EQ(report.FilesDone, 3u);
    EXPECT_EQ(progress.log, (std::vector<std::string>{
                                "  " + tree.sub.string() + ": folder not removed, it still holds new.",
                                "  " + tree.d.string() + ": folder not removed, it still holds sub.",
                            }));
    EXPECT_EQ(progress.messages, std::vector<std::string>{"Check message log for errors."});
  }
}

// Shred and Delete of a folder whose files all go remove it, and the
// folders below it, without a word.
TEST(FolderWalk, EmptiedFoldersAreRemovedDeepestFirst) {
  for (const KindCase& kind : {kKinds[1], kKinds[2]}) {
    SCOPED_TRACE(kind.current);
    Tree tree;
    fs::create_directories(tree.sub / "empty/emptier");
    TriggeredProgress progress("never", nullptr);
    const JobReport report =
        RunOver(kind, tree.d, kind.kind == Kind::Shred ? WalkFor::Shred : WalkFor::Delete, progress);
    EXPECT_TRUE(report.Empty()) << ::testing::PrintToString(progress.log);
    EXPECT_FALSE(fs::exists(tree.d));
    EXPECT_TRUE(fs::exists(tree.out / "f1"));
  }
}

}  // namespace
}  // namespace quillock
