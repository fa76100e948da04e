/*
 * Takes one mostly empty file of just over 4 GiB through EncryptFiles and DecryptFiles under the
 * same path, checking its size after each step and finally its bytes at the start, near the 4 GiB
 * mark and at the end.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/temp_dir.h"
#include "jobs/jobs.h"
#include "recording_progress.h"

namespace quillock {
namespace {
namespace fs = std::filesystem;

// Shrinks the result to what was read, so a file that ends early compares unequal instead of being
// padded with zeros.
std::vector<std::uint8_t> ReadAt(const fs::path& path, std::uint64_t offset, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(std::streamoff(offset));
  std::vector<std::uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  bytes.resize(std::size_t(in.gcount()));
  return bytes;
}

// Sizes past 4 GiB are counted in 64 bits, so such a file encrypts and
// decrypts whole instead of wrapping to its size modulo 4 GiB.
TEST(LargeFile, FourGibibytesAndMoreRoundTrip) {
  testing::TempDir dir;
  const std::uint64_t size = (std::uint64_t(1) << 32) + 4099;
  // Starts 3901 bytes below 4 GiB, so these 8000 bytes straddle the mark.
  const auto tail = testing::RandomBytes(8000, 9);
  {
    std::ofstream out(dir / "big", std::ios::binary);
    out.write("head", 4);
    // Seeking ahead leaves a gap that reads as zeros, so only 8004 bytes are written.
    out.seekp(std::streamoff(size - tail.size()));
    out.write(reinterpret_cast<const char*>(tail.data()), std::streamsize(tail.size()));
  }
  ASSERT_EQ(fs::file_size(dir / "big"), size);
  testing::RecordingProgress progress;
  CipherBank ciphers;
  JobReport report;
  JobRequest request{{dir / "big"}, "pw", 7, SourceFileAction::Delete, false, false};
  EncryptFiles(request, progress, ciphers, report);
  ASSERT_EQ(fs::file_size(dir / "big"), size + 21);
  request.FileList = {dir / "big"};
  DecryptFiles(request, progress, ciphers, report);
  ASSERT_EQ(fs::file_size(dir / "big"), size);
  EXPECT_EQ(ReadAt(dir / "big", 0, 4), (std::vector<std::uint8_t>{'h', 'e', 'a', 'd'}));
  EXPECT_EQ(ReadAt(dir / "big", size - tail.size(), tail.size()), tail);
  EXPECT_EQ(ReadAt(dir / "big", (std::uint64_t(1) << 32) - 100000, 16), std::vector<std::uint8_t>(16, 0));
}

}  // namespace
}  // namespace quillock
