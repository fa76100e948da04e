// A job killed at any moment (power cut, kill -9, a crash) must leave the
// user's bytes somewhere whole: the source as it was, or a complete container
// under the source's name. Staging files may be left behind; they must never
// be the only copy.
//
// QUILLOCK_KILL_SEED and QUILLOCK_KILL_TRIALS repeat a run or make it longer.

#include <sys/vfs.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "faults/fault_fixture.h"

namespace quillock::faults {
namespace {

std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// The test program's own folder in the build tree: a real disk, where a
// rename and a sync mean what they mean for users (a /tmp in memory would not).
fs::path BuildTreeFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

bool InMemory(const fs::path& folder) {
  struct statfs info {};
  constexpr long kTmpfs = 0x01021994;
  return ::statfs(folder.c_str(), &info) == 0 && info.f_type == kTmpfs;
}

// A folder under the build tree, removed with what it holds.
class DiskFolder {
 public:
  DiskFolder() {
    std::string pattern = (BuildTreeFolder() / "kill-trials-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~DiskFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One trial's choices, drawn from the seeded generator.
struct Trial {
  std::string command, action, algorithm;
  std::uint64_t size;
  std::chrono::microseconds delay;
};

// Most files small, a few up to 64 MiB; the delay spreads over the job's
// likely length, so kills land in the key derivation, the writing, the wipe
// and the rename alike.
Trial DrawTrial(std::mt19937_64& random) {
  const std::vector<std::string> actions{"leave", "delete", "shred"};
  Trial trial;
  trial.command = random() % 2 ? "encrypt" : "decrypt";
  trial.action = actions[random() % actions.size()];
  trial.algorithm = random() % 4 ? "aead" : "blowfish";
  const auto band = random() % 10;
  const std::uint64_t limit = band < 6 ? (1u << 20) : band < 9 ? (16u << 20) : (64u << 20);
  trial.size = random() % (limit + 1);
  const std::uint64_t likelyMicros = 150000 + trial.size / 40;  // about 40 MB/s with all passes, on two busy cores
  trial.delay = std::chrono::microseconds(random() % likelyMicros);
  return trial;
}

std::string Describe(const Trial& t) {
  return t.command + " -s " + t.action + " -a " + t.algorithm + ", " + std::to_string(t.size) + " bytes, killed after " +
         std::to_string(t.delay.count()) + " us";
}

// What a killed trial left.
struct Outcome {
  bool intact = false;          // the source's name, or the output's beside it, holds the user's bytes
  bool onlyInStaging = false;   // ...or only a staging file still does
  bool partialOutput = false;   // an X.enc or X.dec that is not complete
  std::size_t stagingLeft = 0;
};

// Jobs killed with SIGKILL at random moments lose nothing: the user's bytes
// are always under the source's name or, while a source is being shredded,
// under the output's name beside it, plain or as a complete container.
TEST_F(Faults, KillNineLosesNothing) {
  // Whether path holds the plaintext, as it is or as a container of it.
  auto holdsTheBytes = [this](const fs::path& path, const GeneratedBytes& plain) {
    return plain.Matches(path) || (fs::is_regular_file(path) && DecryptsTo(path, plain));
  };
  auto examine = [&](const fs::path& folder, const fs::path& file, const GeneratedBytes& plain) {
    Outcome outcome;
    const fs::path encrypted = file.string() + ".enc", decrypted = file.string() + ".dec";
    outcome.intact = holdsTheBytes(file, plain) || holdsTheBytes(encrypted, plain) || plain.Matches(decrypted);
    const auto staged = StagingFilesIn(folder);
    outcome.stagingLeft = staged.size();
    if (!outcome.intact)
      for (const auto& path : staged) outcome.onlyInStaging = outcome.onlyInStaging || holdsTheBytes(path, plain);
    if (fs::exists(encrypted) && !DecryptsTo(encrypted, plain)) outcome.partialOutput = true;
    if (fs::exists(decrypted) && !plain.Matches(decrypted)) outcome.partialOutput = true;
    return outcome;
  };

  DiskFolder disk;
  ASSERT_FALSE(disk.path().empty());
  ASSERT_FALSE(InMemory(disk.path())) << disk.path() << " is in memory; the trials need a real disk";
  const std::uint64_t seed = FromEnvironment("QUILLOCK_KILL_SEED", 20261214);
  const std::uint64_t trials = FromEnvironment("QUILLOCK_KILL_TRIALS", 250);
  std::mt19937_64 random(seed);
  const auto started = std::chrono::steady_clock::now();

  std::uint64_t lost = 0, onlyInStaging = 0, partialOutputs = 0, stagingLeft = 0, killedRunning = 0;
  for (std::uint64_t i = 0; i < trials; ++i) {
    const Trial trial = DrawTrial(random);
    SCOPED_TRACE("trial " + std::to_string(i) + ": " + Describe(trial));
    const fs::path folder = disk.path() / ("t" + std::to_string(i)), file = folder / "data";
    fs::create_directory(folder);
    const GeneratedBytes plain(trial.size, random());
    plain.WriteTo(file);
    if (trial.command == "decrypt") EncryptInPlace(file, trial.algorithm);

    std::vector<std::string> args{"-s", trial.action};
    if (trial.command == "encrypt") args.insert(args.end(), {"-a", trial.algorithm});
    args.push_back(file.string());
    {
      BackgroundRun job(Command(JobArgs(trial.command, args)), disk.path() / "job.log");
      std::this_thread::sleep_for(trial.delay);
      if (job.Running()) ++killedRunning;
      job.Kill();
      job.Wait();
    }

    const Outcome outcome = examine(folder, file, plain);
    stagingLeft += outcome.stagingLeft;
    if (!outcome.intact && outcome.onlyInStaging) {
      ++onlyInStaging;
      ADD_FAILURE() << "only a staging file holds the bytes";
    } else if (!outcome.intact) {
      ++lost;
      ADD_FAILURE() << "the bytes are lost";
    }
    if (outcome.partialOutput) {
      ++partialOutputs;
      ADD_FAILURE() << "an incomplete output has a final name";
    }
    fs::remove_all(folder);
  }

  const auto seconds =
      std::chrono::duration_cast<std::chrono::duration<double>>(std::chrono::steady_clock::now() - started).count();
  std::cout << "[  KILLS   ] seed " << seed << ": " << trials << " trials (" << killedRunning
            << " killed while running) in " << seconds << " s on " << disk.path().parent_path() << "; files lost: "
            << lost << ", only in a staging file: " << onlyInStaging << ", incomplete outputs: " << partialOutputs
            << ", staging files left: " << stagingLeft << "\n";
  EXPECT_EQ(lost, 0u);
  EXPECT_EQ(onlyInStaging, 0u);
  EXPECT_EQ(partialOutputs, 0u);
}

}  // namespace
}  // namespace quillock::faults
