// Where a job's output goes: never over a file that is already there, never
// through a link planted at its name, never into the folder's hidden list.

#include "faults/fault_fixture.h"

namespace quillock::faults {
namespace {
using quillock::testing::WriteFile;

// Encrypting a folder with Delete once truncated and reused an unrelated
// notes.enc beside notes: its bytes were gone.
TEST_F(Faults, AFolderJobKeepsAnUnrelatedFileAtTheOutputName) {
  const fs::path folder = dir / "d";
  fs::create_directory(folder);
  WriteFile(folder / "notes", std::string("mine\n"));
  WriteFile(folder / "notes.enc", std::string("unrelated\n"));

  const auto encrypt = Job("encrypt", {"-r", "-s", "delete", folder.string()});
  EXPECT_EQ(encrypt.exitCode, 0) << encrypt.err;
  const auto decrypt = Job("decrypt", {"-r", "-s", "delete", folder.string()});
  EXPECT_EQ(decrypt.exitCode, 0) << decrypt.err;

  EXPECT_EQ(ReadText(folder / "notes"), "mine\n");
  EXPECT_EQ(ReadText(folder / "notes.enc"), "unrelated\n");
  EXPECT_TRUE(StagingFilesIn(folder).empty());
}

// With Leave, a taken X.enc or X.dec was truncated and written over: the
// file is skipped with a message unless --overwrite says to replace it.
TEST_F(Faults, ATakenOutputNameIsReplacedOnlyWithOverwrite) {
  struct Case {
    std::string command, output, verb, algorithm;
  };
  for (const Case& c : {Case{"encrypt", "x.enc", "not encrypted", "aead"}, Case{"decrypt", "x.dec", "not decrypted", "aead"},
                        Case{"encrypt", "x.age", "not encrypted", "age"}, Case{"decrypt", "x.dec", "not decrypted", "age"}}) {
    SCOPED_TRACE(c.command + " " + c.algorithm);
    const fs::path folder = dir / (c.command + c.algorithm);
    fs::create_directory(folder);
    const fs::path source = folder / "x", taken = folder / c.output;
    const GeneratedBytes plain(70000, 7);
    plain.WriteTo(source);
    std::vector<std::string> algorithm;
    if (c.command == "decrypt") EncryptInPlace(source, c.algorithm);
    else algorithm = AlgorithmArgs(c.algorithm);
    const std::string sourceBytes = ReadText(source);
    WriteFile(taken, std::string("theirs\n"));
    const auto with = [&](std::vector<std::string> args) {
      args.insert(args.begin(), algorithm.begin(), algorithm.end());
      return args;
    };

    const auto skipped = Job(c.command, with({"-s", "leave", source.string()}));
    EXPECT_EQ(skipped.exitCode, 1);
    EXPECT_TRUE(Contains(skipped.err, source.string() + ": " + c.verb + ", " + c.output + " already exists."))
        << skipped.err;
    EXPECT_EQ(ReadText(taken), "theirs\n");
    EXPECT_TRUE(ReadText(source) == sourceBytes) << "the source changed";

    const auto replaced = Job(c.command, with({"-s", "leave", "--overwrite", source.string()}));
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_TRUE(ReadText(source) == sourceBytes) << "the source changed";
    if (c.command == "encrypt") {
      EXPECT_TRUE(DecryptsTo(taken, plain));
    } else {
      EXPECT_TRUE(plain.Matches(taken));
    }
    EXPECT_TRUE(StagingFilesIn(folder).empty());
  }
}

// A link planted at the output name (d/p.enc -> ../else) made encryption
// write into its target, and a d/s.dec link leaked the plaintext into its
// target: nothing may be written through it, replacing or not.
TEST_F(Faults, APlantedLinkAtTheOutputNameIsNotFollowed) {
  struct Case {
    std::string command, source, link, target;
    bool targetExists;
  };
  const fs::path folder = dir / "d";
  fs::create_directory(folder);
  for (const Case& c : {Case{"encrypt", "p", "p.enc", "else", true}, Case{"encrypt", "q", "q.enc", "gone", false},
                        Case{"decrypt", "s", "s.dec", "leak", false}, Case{"decrypt", "t", "t.dec", "seen", true}}) {
    SCOPED_TRACE(c.command + " " + c.link + " -> ../" + c.target);
    const fs::path source = folder / c.source, link = folder / c.link, target = dir / c.target;
    WriteFile(source, std::string("secret plaintext\n"));
    if (c.command == "decrypt") EncryptInPlace(source);
    if (c.targetExists) WriteFile(target, std::string("outside\n"));
    fs::create_symlink("../" + c.target, link);

    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-s", "leave"}, std::vector<std::string>{"-s", "leave", "--overwrite"}}) {
      auto args = options;
      args.push_back(source.string());
      const auto run = Job(c.command, args);
      EXPECT_EQ(run.exitCode, 1) << run.err;
      EXPECT_TRUE(Contains(run.err, c.link + " already exists and is not a regular file")) << run.err;
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(fs::read_symlink(link), "../" + c.target);
      if (c.targetExists) {
        EXPECT_EQ(ReadText(target), "outside\n");
      } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
      }
    }
  }
  EXPECT_TRUE(StagingFilesIn(folder).empty());
}

// A folder job encrypted the folder's .hidden list itself, then wrote names
// into it as a list, so the container decrypted to garbage: the list is not
// a user's file to encrypt. (The job may name it as not encrypted.)
TEST_F(Faults, AFolderJobLeavesTheHiddenListAlone) {
  const fs::path folder = dir / "d";
  fs::create_directory(folder);
  WriteFile(folder / "a", std::string("file a\n"));
  WriteFile(folder / ".hidden", std::string("x\n"));

  const auto run = Job("encrypt", {"-r", "-s", "delete", "--hidden", folder.string()});
  EXPECT_LE(run.exitCode, 1) << run.err;

  const std::string list = ReadText(folder / ".hidden");
  EXPECT_FALSE(list.starts_with("##$")) << "the hidden list was encrypted";
  EXPECT_TRUE(list.starts_with("x\n")) << list;
  EXPECT_EQ(Job("decrypt", {"-s", "delete", (folder / "a").string()}).exitCode, 0);
  EXPECT_EQ(ReadText(folder / "a"), "file a\n");
}

// --hidden wrote the new name through a .hidden that is a link, into
// whatever file it points to.
TEST_F(Faults, MarkingHiddenNeverWritesThroughALinkedList) {
  const fs::path folder = dir / "d";
  fs::create_directory(folder);
  WriteFile(folder / "b", std::string("file b\n"));
  WriteFile(dir / "outside", std::string("outside\n"));
  fs::create_symlink("../outside", folder / ".hidden");

  Job("encrypt", {"-s", "delete", "--hidden", (folder / "b").string()});

  EXPECT_EQ(ReadText(dir / "outside"), "outside\n");
  EXPECT_TRUE(fs::is_symlink(folder / ".hidden"));
  EXPECT_TRUE(StagingFilesIn(folder).empty());
}

}  // namespace
}  // namespace quillock::faults
