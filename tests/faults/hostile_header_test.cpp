// Authenticated headers edited to make a reader's key derivation as dear as
// the format allows (anyone can, without the password): the real CLI
// refuses them by name before any work, can be stopped in the middle of a
// long derivation, and a derivation the machine cannot give its memory
// fails that one file.

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "aead/aead_test_support.h"
#include "aead/sealed_format.h"
#include "common/authenticated_format.h"
#include "faults/fault_fixture.h"

namespace quillock::faults {
namespace {
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using quillock::testing::WriteFile;

constexpr char kPassword[] = "correct horse";  // the fixture's password file

// A container of plain under the fixture's password, its key derivation at
// the format's cheapest unless kdf says otherwise.
Bytes Sealed(const Bytes& plain, const aead::KdfParams& kdf = aead::testing::kCheapest) {
  aead::Header header = aead::testing::FixedHeader(16);
  header.kdf = kdf;
  return aead::testing::SealContainer(plain, header, kPassword);
}

// The header's memory and passes changed, as anyone can without the
// password: the MAC no longer matches, which a reader can only tell after
// the derivation.
Bytes AskingFor(Bytes container, std::uint32_t memoryKiB, std::uint32_t passes) {
  for (int i = 0; i < 4; ++i) {
    container[7 + std::size_t(i)] = std::uint8_t(memoryKiB >> (8 * i));
    container[11 + std::size_t(i)] = std::uint8_t(passes >> (8 * i));
  }
  return container;
}

Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

class HostileHeaders : public Faults {
 protected:
  void SetUp() override {
    Faults::SetUp();
    QUILLOCK_NEEDS_AUTHENTICATED_FORMAT();
  }
  std::vector<std::string> Decrypt(std::vector<std::string> args) const {
    return Command(JobArgs("decrypt", std::move(args)));
  }
};

// 4 GiB and 64 passes cost 292 s and 4.2 GB before "bad password". Refused
// now by name with the limit, at once, and the next file is decrypted; a
// limit raised for it lets a costlier (here: more passes) file through.
TEST_F(HostileHeaders, ACostlyHeaderIsRefusedByNameAndTheJobGoesOn) {
  WriteFile(dir / "dear.enc", AskingFor(Sealed(Text("x")), 4u << 20, 64));
  WriteFile(dir / "fine.enc", Sealed(Text("fine")));
  WriteFile(dir / "nine.enc", Sealed(Text("nine passes"), {8192, 9, 1}));
  const auto start = Clock::now();
  const auto run = quillock::testing::Run(
      Decrypt({(dir / "dear.enc").string(), (dir / "fine.enc").string(), (dir / "nine.enc").string()}));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(60)) << "as if the derivation ran";
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.err, (dir / "dear.enc").string() + ": not decrypted, its key derivation asks for 4 GiB "
                                                              "and 64 passes, more than the limit of 2 GiB and 8 passes"))
      << run.err;
  EXPECT_TRUE(Contains(run.err, "nine.enc: not decrypted, its key derivation asks for 8 MiB and 9 passes")) << run.err;
  EXPECT_EQ(ReadText(dir / "fine.dec"), "fine");
  EXPECT_FALSE(fs::exists(dir / "dear.dec"));
  EXPECT_FALSE(fs::exists(dir / "nine.dec"));

  const auto allowed = quillock::testing::Run(Decrypt({"--max-kdf-passes", "9", (dir / "nine.enc").string()}));
  EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
  EXPECT_EQ(ReadText(dir / "nine.dec"), "nine passes");
}

// With the memory it asks for out of reach (an address-space limit), the
// derivation fails for that file alone, named with the reason; the job used
// to stop there with exit 2 and no name.
TEST_F(HostileHeaders, ADerivationWithoutItsMemoryFailsOnlyThatFile) {
  const std::vector<std::string> limit{"/usr/bin/prlimit", "--as=" + std::to_string(512u << 20)};
  auto underLimit = [&](std::vector<std::string> command) {
    command.insert(command.begin(), limit.begin(), limit.end());
    return command;
  };
  if (quillock::testing::Run(underLimit(Command({"--version"}))).exitCode != 0)
    GTEST_SKIP() << "this build of the program cannot start within 512 MiB of address space (a sanitizer build)";
  // 1 GiB: the sensitive strength, within the limit, beyond the address space.
  WriteFile(dir / "big.enc", AskingFor(Sealed(Text("x")), 1u << 20, 4));
  WriteFile(dir / "small.enc", Sealed(Text("small")));
  const auto run = quillock::testing::Run(underLimit(Decrypt({(dir / "big.enc").string(), (dir / "small.enc").string()})));
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, (dir / "big.enc").string() +
                                    ": not decrypted, Argon2id could not get the 1 GiB of memory it needs"))
      << run.err;
  EXPECT_EQ(ReadText(dir / "small.dec"), "small");
  EXPECT_FALSE(fs::exists(dir / "big.dec"));
  EXPECT_TRUE(StagingFilesIn(dir.path()).empty());
}

std::uint64_t ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6));
  return 0;
}

// Ctrl-C was not honoured while the key was derived. Now the job ends at
// once, with nothing written: a derivation of 2 GiB and 64 passes takes
// minutes, the stop a moment. The same for a stream (-o), which said the
// job had failed (exit 2) instead of naming the file as stopped.
TEST_F(HostileHeaders, CtrlCEndsALongDerivationAtOnce) {
  const Bytes container = AskingFor(Sealed(Text("x")), 2u << 20, 64);
  WriteFile(dir / "slow.enc", container);
  struct Case {
    std::vector<std::string> args;
    std::string says;
    fs::path output;
  };
  const std::string slow = (dir / "slow.enc").string();
  const Case cases[] = {
      {{"-s", "delete", slow}, "Cancelled: 0 of 1 files done.", dir / "slow.dec"},
      {{"-o", (dir / "out").string(), slow}, slow + ": not decrypted, stopped.", dir / "out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args{"--max-kdf-passes", "64"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    BackgroundRun job(Decrypt(args), dir / "messages");
    // The derivation is under way once its memory is being filled.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (job.Running() && ResidentKiB(job.Pid()) < 128 * 1024 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(job.Running()) << job.Messages();
    ASSERT_GE(ResidentKiB(job.Pid()), 128u * 1024) << "the derivation did not start";
    const auto stopped = Clock::now();
    ::kill(job.Pid(), SIGINT);
    const int exitCode = job.Wait();
    EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(10));
    EXPECT_EQ(exitCode, 1) << job.Messages();
    EXPECT_TRUE(Contains(job.Messages(), c.says)) << job.Messages();
    EXPECT_EQ(quillock::testing::ReadFile(dir / "slow.enc"), container);
    EXPECT_FALSE(fs::exists(c.output));
    EXPECT_TRUE(StagingFilesIn(dir.path()).empty());
  }
}

}  // namespace
}  // namespace quillock::faults
