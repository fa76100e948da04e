// Measures each of the program's ciphers and MD5 the way the jobs drive
// them (the buffer operations on 8192-byte chunks, in place, CBC for block
// ciphers, keyed from a password through MD5) next to the same algorithm
// from Crypto++, Botan and OpenSSL, and prints one table.
//
//   quillock-bench [--seconds S] [--repeat N] [--only NAME] [--tsv FILE] [--wall]
//
// Rates are of the measuring thread's processor time unless --wall asks for
// elapsed time, which is what a file benchmark on the same busy machine
// compares against.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/cipher.h"
#include "crypto/md5.h"
#include "jobs/algorithms.h"
#include "peers.h"

namespace quillock::bench {
namespace {

constexpr std::size_t kChunk = kStreamChunkSize;
constexpr double kMiB = 1024.0 * 1024.0;

struct Options {
  double seconds = 0.2;  // per measurement
  int repeat = 5;        // best of
  std::string only;
  std::string tsvPath;
  bool wall = false;
};

bool gWallClock = false;

struct Row {
  const char* name;
  int algorithmIndex;  // -1 for MD5
  PeerNames peers;
  // ICE and our TEA have no peer of their own: they are held against
  // Crypto++'s standard TEA, byte for byte.
  bool referenceOnly = false;
};

const Row kRows[] = {
    {"AES-128", 9, {"AES", "AES-128", "AES-128-CBC"}},
    {"Blowfish", 0, {"Blowfish", "Blowfish", "BF-CBC"}},
    {"Twofish", 1, {"Twofish", "Twofish", nullptr}},
    {"CAST-256", 2, {"CAST256", "CAST-256", nullptr}},
    {"MARS", 4, {"MARS", nullptr, nullptr}},
    {"RC2 (1024)", 6, {"RC2", nullptr, "RC2-CBC"}},
    {"RC6", 8, {"RC6", nullptr, nullptr}},
    {"Serpent", 11, {"Serpent", "Serpent", nullptr}},
    {"3DES (2 keys)", 12, {"DES_EDE2", "TripleDES", "DES-EDE-CBC"}},
    {"TEA", 10, {"TEA", nullptr, nullptr}, true},
    {"ICE", 3, {"TEA", nullptr, nullptr}, true},
    {"MISTY1", 5, {nullptr, "MISTY1", nullptr}},
    {"RC4", 7, {"ARC4", "RC4", "RC4"}},
    {"MD5", -1, {"MD5", "MD5", "MD5"}},
};

// The processor time of this thread (or, with --wall, elapsed time): on a machine shared with other work,
// time spent waiting for a core is not the code's, and wall time counts it.
double ThreadSeconds() {
  timespec now{};
  ::clock_gettime(gWallClock ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double SecondsFor(const BufferStep& step, std::uint8_t* data, std::size_t calls) {
  const double start = ThreadSeconds();
  for (std::size_t i = 0; i < calls; ++i) step(data, kChunk);
  return ThreadSeconds() - start;
}

// Calls needed for about the given time, found by doubling.
std::size_t Calibrate(const BufferStep& step, std::uint8_t* data, double seconds) {
  std::size_t calls = 8;
  for (;;) {
    const double t = SecondsFor(step, data, calls);
    if (t >= 0.02) return std::max<std::size_t>(1, std::size_t(double(calls) * seconds / t));
    calls *= 2;
  }
}

// One measured step: its calibrated call count and best rate so far.
struct Contender {
  std::string library;
  BufferStep step;
  std::size_t calls = 0;
  double best = 0;  // MiB/s
};

// Measures all contenders of one row in turns, so that a burst of load from
// elsewhere on the machine hits them alike, and keeps each one's best.
void Measure(std::vector<Contender>& contenders, const Options& options) {
  alignas(64) static std::uint8_t data[kChunk];
  for (std::size_t i = 0; i < kChunk; ++i) data[i] = std::uint8_t(i * 131 + 7);
  for (auto& c : contenders) c.calls = Calibrate(c.step, data, options.seconds);
  for (int r = 0; r < options.repeat; ++r) {
    for (auto& c : contenders) {
      const double t = SecondsFor(c.step, data, c.calls);
      c.best = std::max(c.best, double(c.calls * kChunk) / kMiB / t);
    }
  }
}

// Our side of a row: a component of the algorithm table keyed as the jobs
// key it, or MD5 absorbing chunk after chunk.
struct Ours {
  std::unique_ptr<Cipher> cipher;
  std::unique_ptr<Md5> md5;
  BufferStep step;
};

Ours MakeOurs(const Row& row, Direction direction) {
  Ours ours;
  if (row.algorithmIndex < 0) {
    ours.md5 = std::make_unique<Md5>();
    ours.md5->BeginDigest();
    Md5* md5 = ours.md5.get();
    ours.step = [md5](std::uint8_t* data, std::size_t count) { md5->AddBytes(data, count); };
    return ours;
  }
  const AlgorithmEntry* entry = FindAlgorithm(row.algorithmIndex);
  if (!entry) return ours;
  ours.cipher = entry->cipherClass->Create();
  ours.cipher->SetupKeyFromText("correct horse battery staple", Md5::Class_());
  Cipher* cipher = ours.cipher.get();
  if (direction == Direction::Encrypt)
    ours.step = [cipher](std::uint8_t* data, std::size_t count) { cipher->EncipherBuffer(data, data, count); };
  else
    ours.step = [cipher](std::uint8_t* data, std::size_t count) { cipher->DecipherBuffer(data, data, count); };
  return ours;
}

struct Result {
  std::string cipher;
  std::string direction;
  double ours = 0;  // 0: not built
  std::string bestLibrary;
  double bestPeer = 0;
  std::vector<Contender> peers;
};

Result RunRow(const Row& row, Direction direction, const Options& options) {
  static const std::uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                        0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
  static const std::uint8_t kIv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  Result result;
  result.cipher = row.name;
  result.direction = row.algorithmIndex < 0 || row.algorithmIndex == 7
                         ? "both"
                         : (direction == Direction::Encrypt ? "encrypt" : "decrypt");
  Ours ours = MakeOurs(row, direction);
  std::vector<Contender> contenders;
  if (ours.step) contenders.push_back({"ours", ours.step});
  for (auto& peer : MakePeerSteps(row.peers, direction, kKey, kIv)) {
    std::string library = peer.library;
    if (row.referenceOnly) library += " TEA";
    contenders.push_back({library, std::move(peer.step)});
  }
  Measure(contenders, options);
  for (auto& c : contenders) {
    if (c.library == "ours") {
      result.ours = c.best;
    } else {
      if (c.best > result.bestPeer) {
        result.bestPeer = c.best;
        result.bestLibrary = c.library;
      }
      result.peers.push_back(c);
    }
  }
  return result;
}

std::string PeerRate(const Result& r, std::string_view library) {
  for (const auto& p : r.peers)
    if (p.library.rfind(library, 0) == 0) {
      char text[32];
      std::snprintf(text, sizeof text, "%.0f", p.best);
      return text;
    }
  return "-";
}

void PrintHeader() {
  std::printf("%-14s %-8s %9s %9s %9s %9s   %-14s %9s %7s\n", "cipher", "dir", "ours",
              "Crypto++", "Botan", "OpenSSL", "best peer", "MiB/s", "ratio");
}

void PrintResult(const Result& r) {
  char ours[32] = "n/a", ratio[32] = "-";
  if (r.ours > 0) std::snprintf(ours, sizeof ours, "%.0f", r.ours);
  if (r.ours > 0 && r.bestPeer > 0) std::snprintf(ratio, sizeof ratio, "%.2f", r.ours / r.bestPeer);
  std::printf("%-14s %-8s %9s %9s %9s %9s   %-14s %9.0f %7s\n", r.cipher.c_str(),
              r.direction.c_str(), ours, PeerRate(r, "Crypto++").c_str(),
              PeerRate(r, "Botan").c_str(), PeerRate(r, "OpenSSL").c_str(),
              r.bestLibrary.c_str(), r.bestPeer, ratio);
  std::fflush(stdout);
}

void WriteTsv(const std::string& path, const std::vector<Result>& results) {
  std::ofstream out(path);
  out << "cipher\tdirection\tours\tbest_peer\tbest_library\n";
  for (const auto& r : results)
    out << r.cipher << '\t' << r.direction << '\t' << r.ours << '\t' << r.bestPeer << '\t'
        << r.bestLibrary << '\n';
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", argv[i]);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--seconds") options.seconds = std::atof(value());
    else if (arg == "--repeat") options.repeat = std::max(1, std::atoi(value()));
    else if (arg == "--only") options.only = value();
    else if (arg == "--tsv") options.tsvPath = value();
    else if (arg == "--wall") options.wall = true;
    else {
      std::fprintf(stderr, "usage: quillock-bench [--seconds S] [--repeat N] [--only NAME] [--tsv FILE] [--wall]\n");
      std::exit(2);
    }
  }
  return options;
}

}  // namespace
}  // namespace quillock::bench

int main(int argc, char** argv) {
  using namespace quillock::bench;
  const Options options = ParseOptions(argc, argv);
  gWallClock = options.wall;
  std::printf("MiB/s of %s time over 8192-byte calls, CBC for block ciphers, 128-bit keys (ICE: 64),"
              " best of %d\n", options.wall ? "elapsed" : "thread", options.repeat);
  PrintHeader();
  std::vector<Result> results;
  for (const Row& row : kRows) {
    if (!options.only.empty() && options.only != row.name) continue;
    const bool oneWay = row.algorithmIndex < 0 || row.algorithmIndex == 7;
    for (Direction d : {Direction::Encrypt, Direction::Decrypt}) {
      if (oneWay && d == Direction::Decrypt) break;
      results.push_back(RunRow(row, d, options));
      PrintResult(results.back());
    }
  }
  if (!options.tsvPath.empty()) WriteTsv(options.tsvPath, results);
  return 0;
}
