// A job killed at any moment (power cut, kill -9, a crash) must leave the
// user's bytes somewhere whole: the source as it was, or a complete output
// under the source's name or a visible name beside it. Staging files may be
// left behind; they must never be the only copy, and the next job names them.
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
  bool folder = false;  // -r over a folder of two files, one of them in a sub-folder
  bool taken = false;   // the file's usual output name (X.enc, X.dec) is another file's
  std::uint64_t size = 0;  // of each file
  std::chrono::microseconds delay{};

  std::string Extension() const { return OutputExtension(command, algorithm); }
};

// Delete and Shred, the three kinds of container (authenticated, legacy, age), single files and folders, a single file
// with its output's name taken now and then (in a folder job such a file
// would be one of the files to work on); most files small, a few up to 8 MiB. The delay
// spreads over the job's likely length, so kills land in the key
// derivation, the writing, the wipe and the renames alike.
Trial DrawTrial(std::mt19937_64& random) {
  Trial trial;
  trial.command = random() % 2 ? "encrypt" : "decrypt";
  trial.action = random() % 2 ? "delete" : "shred";
  static const char* const kAlgorithms[] = {"aead", "blowfish", "age"};
  trial.algorithm = kAlgorithms[random() % 3];
  trial.folder = random() % 3 == 0;
  trial.taken = !trial.folder && random() % 3 == 0;
  const auto band = random() % 10;
  const std::uint64_t limit = band < 7 ? (128u << 10) : band < 9 ? (1u << 20) : (8u << 20);
  trial.size = random() % (limit + 1);
  const std::uint64_t files = trial.folder ? 2 : 1;
  const std::uint64_t likelyMicros = 150000 * files + files * trial.size / 40;  // about 40 MB/s with all passes
  trial.delay = std::chrono::microseconds(random() % likelyMicros);
  return trial;
}

std::string Describe(const Trial& t) {
  return t.command + " -s " + t.action + " -a " + t.algorithm + (t.folder ? " -r (a folder)" : "") +
         (t.taken ? ", output name taken" : "") + ", " + std::to_string(t.size) + " bytes, killed after " +
         std::to_string(t.delay.count()) + " us";
}

// What a killed trial left of one file.
struct Outcome {
  bool intact = false;         // its name, or its output's beside it, holds the user's bytes
  bool onlyInStaging = false;  // ...or only a staging file still does
  bool partialOutput = false;  // an output name holds something incomplete
  bool takenLost = false;      // the other file at the output's name lost its bytes
};

// Jobs killed with SIGKILL at random moments lose nothing: the user's bytes
// are always under the source's name or under the output's visible name
// beside it (X.enc, or "X (2).enc" when that is taken), plain or as a
// complete container; never only under a staging name; a file at a taken
// output name keeps its bytes; and the next run names every staging file
// the killed one left.
TEST_F(Faults, KillNineLosesNothing) {
  const std::string theirs = "someone else's\n";
  auto isContainer = [](const fs::path& path) {
    const std::string text = ReadText(path);
    return text.starts_with("##$") || text.starts_with("age-encryption.org/v1\n");
  };
  // Whether path holds the plaintext, as it is or as a container of it.
  auto holdsTheBytes = [&](const fs::path& path, const GeneratedBytes& plain) {
    if (!fs::is_regular_file(fs::symlink_status(path))) return false;
    return plain.Matches(path) || (isContainer(path) && DecryptsTo(path, plain));
  };
  auto examine = [&](const fs::path& file, const Trial& trial, const GeneratedBytes& plain) {
    Outcome outcome;
    const fs::path folder = file.parent_path(), name = file.filename();
    const fs::path beside = folder / (name.string() + trial.Extension());
    const fs::path variant = folder / (name.string() + " (2)" + trial.Extension());
    std::vector<fs::path> outputs{variant};
    if (!trial.taken) outputs.push_back(beside);
    outcome.intact = holdsTheBytes(file, plain);
    for (const auto& output : outputs) {
      if (!fs::exists(fs::symlink_status(output))) continue;
      const bool holds = holdsTheBytes(output, plain);
      outcome.intact = outcome.intact || holds;
      outcome.partialOutput = outcome.partialOutput || !holds;
    }
    outcome.takenLost = trial.taken && !HoldsText(beside, theirs);
    if (!outcome.intact)
      for (const auto& path : StagingFilesIn(folder)) outcome.onlyInStaging = outcome.onlyInStaging || holdsTheBytes(path, plain);
    return outcome;
  };

  DiskFolder disk;
  ASSERT_FALSE(disk.path().empty());
  ASSERT_FALSE(InMemory(disk.path())) << disk.path() << " is in memory; the trials need a real disk";
  const std::uint64_t seed = FromEnvironment("QUILLOCK_KILL_SEED", 20261214);
  const std::uint64_t trials = FromEnvironment("QUILLOCK_KILL_TRIALS", 250);
  std::mt19937_64 random(seed);
  const auto started = std::chrono::steady_clock::now();

  std::uint64_t lost = 0, onlyInStaging = 0, partialOutputs = 0, stagingLeft = 0, stagingUnnamed = 0,
                killedRunning = 0;
  for (std::uint64_t i = 0; i < trials; ++i) {
    const Trial trial = DrawTrial(random);
    SCOPED_TRACE("trial " + std::to_string(i) + ": " + Describe(trial));
    const fs::path folder = disk.path() / ("t" + std::to_string(i));
    std::vector<fs::path> files{folder / "data"};
    if (trial.folder) files = {folder / "a", folder / "sub" / "b"};
    fs::create_directories(folder / "sub");
    std::vector<GeneratedBytes> plains;
    for (const auto& file : files) {
      plains.emplace_back(trial.size, random());
      plains.back().WriteTo(file);
      if (trial.command == "decrypt") EncryptInPlace(file, trial.algorithm);
      if (trial.taken) quillock::testing::WriteFile(file.string() + trial.Extension(), theirs);
    }

    std::vector<std::string> args{"-s", trial.action};
    if (trial.command == "encrypt") {
      const auto algorithm = AlgorithmArgs(trial.algorithm);
      args.insert(args.end(), algorithm.begin(), algorithm.end());
    }
    if (trial.folder) args.push_back("-r");
    args.push_back(trial.folder ? folder.string() : files[0].string());
    {
      BackgroundRun job(Command(JobArgs(trial.command, args)), disk.path() / "job.log");
      std::this_thread::sleep_for(trial.delay);
      if (job.Running()) ++killedRunning;
      job.Kill();
      job.Wait();
    }

    for (std::size_t f = 0; f < files.size(); ++f) {
      const Outcome outcome = examine(files[f], trial, plains[f]);
      if (!outcome.intact && outcome.onlyInStaging) {
        ++onlyInStaging;
        ADD_FAILURE() << files[f] << ": only a staging file holds the bytes";
      } else if (!outcome.intact) {
        ++lost;
        ADD_FAILURE() << files[f] << ": the bytes are lost";
      }
      if (outcome.takenLost) {
        ++lost;
        ADD_FAILURE() << files[f] << ": the file at the taken output name lost its bytes";
      }
      if (outcome.partialOutput) {
        ++partialOutputs;
        ADD_FAILURE() << files[f] << ": an incomplete output has a visible name";
      }
    }

    // The next run over the same selection names every staging file left.
    std::vector<fs::path> left = StagingFilesIn(folder);
    for (const auto& path : StagingFilesIn(folder / "sub")) left.push_back(path);
    stagingLeft += left.size();
    if (!left.empty()) {
      const auto next = Job(trial.command, args);
      for (const auto& path : left) {
        if (Contains(next.err, path.string() + ": left by an interrupted job")) continue;
        ++stagingUnnamed;
        ADD_FAILURE() << path << " was not named by the next run: " << next.err;
      }
    }
    fs::remove_all(folder);
  }

  const auto seconds =
      std::chrono::duration_cast<std::chrono::duration<double>>(std::chrono::steady_clock::now() - started).count();
  std::cout << "[  KILLS   ] seed " << seed << ": " << trials << " trials (" << killedRunning
            << " killed while running) in " << seconds << " s on " << disk.path().parent_path() << "; files lost: "
            << lost << ", only in a staging file: " << onlyInStaging << ", incomplete outputs: " << partialOutputs
            << ", staging files left: " << stagingLeft << ", of them not named by the next run: " << stagingUnnamed
            << "\n";
  EXPECT_EQ(lost, 0u);
  EXPECT_EQ(onlyInStaging, 0u);
  EXPECT_EQ(partialOutputs, 0u);
  EXPECT_EQ(stagingUnnamed, 0u);
}

}  // namespace
}  // namespace quillock::faults
