// What a job accepts as its source: regular files only, named by
// themselves, examined without being changed, and skipped rather than
// half-destroyed when their bytes would live on under another name.

#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "faults/fault_fixture.h"

namespace quillock::faults {
namespace {
using quillock::testing::WriteFile;

std::vector<std::string> With(std::vector<std::string> args, const std::string& path) {
  args.push_back(path);
  return args;
}

// A link given as an argument: shred wiped its target and removed only the
// link; encrypt -s shred wiped the target and put a container in the
// link's place.
TEST_F(Faults, ALinkGivenAsAnArgumentIsRefused) {
  const fs::path target = dir / "target", link = dir / "link";
  WriteFile(target, std::string("precious\n"));
  fs::create_symlink("target", link);
  for (const auto& args : {std::vector<std::string>{"shred", "-y"},
                           JobArgs("encrypt", {"-s", "shred"}), JobArgs("encrypt", {"-s", "delete"})}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    const auto run = Cli(With(args, link.string()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, link.string() + ": is a symbolic link; skipped")) << run.err;
    EXPECT_EQ(ReadText(target), "precious\n");
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "target");
  }
}

// Character devices were processed: encrypt -s delete turned a null device
// node into a 21-byte file, and shred -y removed the node.
TEST_F(Faults, DeviceNodesAreRefused) {
  std::vector<fs::path> nodes{"/dev/null"};
  const fs::path made = dir / "n";
  if (::mknod(made.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
    nodes.push_back(made);
  } else {
    std::cout << "[  NOTE    ] a device node of our own is not checked: mknod: " << std::strerror(errno) << "\n";
  }
  for (const auto& node : nodes) {
    for (const auto& args : {std::vector<std::string>{"shred", "-y"}, JobArgs("encrypt", {"-s", "delete"}),
                             JobArgs("encrypt", {"-s", "shred"}), JobArgs("decrypt", {"-s", "delete"})}) {
      SCOPED_TRACE(args[0] + " " + node.string());
      const auto run = Cli(With(args, node.string()));
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_TRUE(Contains(run.err, node.string() + ": is not a regular file; skipped")) << run.err;
      struct stat info {};
      ASSERT_EQ(::lstat(node.c_str(), &info), 0) << "the node is gone";
      EXPECT_TRUE(S_ISCHR(info.st_mode));
      EXPECT_EQ(info.st_rdev, ::makedev(1, 3));
    }
  }
}

// Only examining a file changed its permission bits: a read-only file
// skipped as already done came back writable.
TEST_F(Faults, FilesOnlyExaminedKeepTheirPermissions) {
  const fs::path plain = dir / "plain", container = dir / "container";
  WriteFile(plain, std::string("not a container\n"));
  WriteFile(container, std::string("a container\n"));
  EncryptInPlace(container);
  struct Case {
    std::string command;
    fs::path file;
    std::string line;
  };
  for (const Case& c : {Case{"decrypt", plain, "  1 file(s) skiped because file(s) already decrypted."},
                        Case{"encrypt", container, "  1 file(s) skiped because file(s) already encrypted."}}) {
    SCOPED_TRACE(c.command);
    fs::permissions(c.file, fs::perms(0444));
    const auto run = Job(c.command, {"-s", "delete", c.file.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, c.line)) << run.err;
    EXPECT_EQ(fs::status(c.file).permissions(), fs::perms(0444));
  }
}

// An unreadable file was made write-only and reported as in use, and info
// called it "not an encrypted container" with success.
TEST_F(Faults, AnUnreadableFileIsReportedAsSuch) {
  const fs::path folder = dir / "u", file = folder / "unreadable", password = folder / "pw";
  fs::permissions(dir.path(), fs::perms(0755));
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms(0777));
  WriteFile(password, std::string("correct horse\n"));
  fs::permissions(password, fs::perms(0644));
  WriteFile(file, std::string("secret\n"));
  fs::permissions(file, fs::perms::none);

  for (const std::string command : {"encrypt", "decrypt"}) {
    SCOPED_TRACE(command);
    const auto run = quillock::testing::Run(AsUnprivileged(
        Command({command, "-q", "-s", "delete", "--password-file", password.string(), file.string()})));
    EXPECT_EQ(run.exitCode, 1);
    const std::string verb = command == "encrypt" ? ": not encrypted, " : ": not decrypted, ";
    EXPECT_TRUE(Contains(run.err, file.string() + verb + "Permission denied.")) << run.err;
    EXPECT_FALSE(Contains(run.err, "in use")) << run.err;
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::none);
  }
  const auto info = quillock::testing::Run(AsUnprivileged(Command({"info", file.string()})));
  EXPECT_EQ(info.exitCode, 1);
  EXPECT_TRUE(Contains(info.err, file.string() + ": Permission denied")) << info.err << info.out;
  EXPECT_FALSE(Contains(info.out, "not an encrypted container")) << info.out;
  EXPECT_EQ(ReadText(file), "secret\n");
}

// A hard-linked file: shred destroyed the other name's bytes, and
// encrypt -s delete left the plaintext readable under the other name.
TEST_F(Faults, AFileWithOtherNamesIsSkippedUnlessForced) {
  for (const auto& args : {JobArgs("encrypt", {"-s", "delete"}), JobArgs("encrypt", {"-s", "shred"}),
                           std::vector<std::string>{"shred", "-y"}}) {
    SCOPED_TRACE(args[0] + " " + args[args.size() - 1]);
    const fs::path file = dir / "linked", other = dir / "other";
    fs::remove(file);
    fs::remove(other);
    WriteFile(file, std::string("both names\n"));
    fs::create_hard_link(file, other);

    const auto skipped = Cli(With(args, file.string()));
    EXPECT_EQ(skipped.exitCode, 1);
    EXPECT_TRUE(Contains(skipped.err, file.string() + ": ") && Contains(skipped.err, "has 2 names (hard links)"))
        << skipped.err;
    EXPECT_EQ(ReadText(file), "both names\n");
    EXPECT_EQ(ReadText(other), "both names\n");

    auto forcedArgs = args;
    forcedArgs.push_back("--force");
    const auto forced = Cli(With(forcedArgs, file.string()));
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
  }
}

// A name of 252 bytes leaves no room for ".enc": the whole job stopped with
// exit 2. Only that file is skipped; a source action keeps within the limit.
TEST_F(Faults, ANameTooLongForItsOutputSkipsOnlyThatFile) {
  const fs::path longName = dir / std::string(252, 'n'), other = dir / "other";
  WriteFile(longName, std::string("long\n"));
  WriteFile(other, std::string("short\n"));

  const auto leave = Job("encrypt", {"-s", "leave", longName.string(), other.string()});
  EXPECT_EQ(leave.exitCode, 1);
  EXPECT_TRUE(Contains(leave.err, longName.string() + ": not encrypted, File name too long.")) << leave.err;
  EXPECT_EQ(ReadText(longName), "long\n");
  EXPECT_TRUE(fs::exists(dir / "other.enc"));
  EXPECT_TRUE(StagingFilesIn(dir.path()).empty());

  // Delete puts the container under the source's own name: no longer name
  // is needed, so the long name goes through both ways.
  const auto encrypt = Job("encrypt", {"-s", "delete", longName.string()});
  EXPECT_EQ(encrypt.exitCode, 0) << encrypt.err;
  const auto decrypt = Job("decrypt", {"-s", "delete", longName.string()});
  EXPECT_EQ(decrypt.exitCode, 0) << decrypt.err;
  EXPECT_EQ(ReadText(longName), "long\n");
}

// --keep-date and --hidden with -s leave were ignored without a word.
TEST_F(Faults, OptionsThatLeaveIgnoresAreNoted) {
  for (const std::string option : {"--keep-date", "--hidden"}) {
    SCOPED_TRACE(option);
    const fs::path file = dir / ("f" + option);
    WriteFile(file, std::string("x\n"));
    const auto run = Job("encrypt", {"-s", "leave", option, file.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "--keep-date and --hidden apply to the file that takes the source's name "
                                  "(-s delete or shred); with -s leave they are ignored"))
        << run.err;
    EXPECT_TRUE(fs::exists(file.string() + ".enc"));
  }
}

}  // namespace
}  // namespace quillock::faults
