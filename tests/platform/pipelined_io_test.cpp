#include "platform/pipelined_io.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/temp_dir.h"
#include "platform/file.h"

namespace quillock::platform {
namespace {
using testing::TempDir;

std::unique_ptr<File> Open(const std::filesystem::path& path, Access access, Disposition disposition) {
  std::error_code error;
  auto file = File::Open(path, access, Share::Read, disposition, error);
  EXPECT_TRUE(file) << path << ": " << error.message();
  return file;
}

// The counts each request delivers, and the bytes, for a request pattern.
struct Delivery {
  std::vector<std::size_t> counts;
  std::vector<std::uint8_t> bytes;
};

Delivery ReadAll(ByteSource& source, const std::vector<std::size_t>& requests) {
  Delivery delivery;
  for (const std::size_t request : requests) {
    std::vector<std::uint8_t> buffer(request);
    const std::size_t n = source.Read(buffer.data(), request);
    delivery.counts.push_back(n);
    delivery.bytes.insert(delivery.bytes.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
  }
  return delivery;
}

// Read ahead in small blocks, the source delivers what the file delivers to
// the same requests: at the file's end (a container's plaintext asks for 21
// bytes more than remain), at the limit, and across block boundaries.
TEST(ReadAheadSource, DeliversWhatTheFileDelivers) {
  struct Case {
    std::size_t fileSize;
    std::uint64_t limit;
    std::vector<std::size_t> requests;
  };
  const Case cases[] = {
      {0, 0, {}},
      {0, 21, {21}},
      {10000, 10021, {8192, 1829}},
      {16384, 16405, {8192, 8192, 21}},
      {10007, 5000, {777, 777, 777, 777, 777, 777, 338}},
      {3000, 3000, {1000, 1000, 1000, 1000}},
      {25000, 25000, {8192, 8192, 8192, 424}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fileSize << " bytes, limit " << c.limit);
    TempDir dir;
    testing::WriteFile(dir / "f", testing::RandomBytes(c.fileSize));
    auto direct = Open(dir / "f", Access::Read, Disposition::OpenExisting);
    auto file = Open(dir / "f", Access::Read, Disposition::OpenExisting);
    // What the caller asks for never reaches past the limit it gave.
    const Delivery expected = ReadAll(*direct, c.requests);
    ReadAheadSource ahead(*file, c.limit, 1000, 3);
    const Delivery got = ReadAll(ahead, c.requests);
    EXPECT_EQ(got.counts, expected.counts);
    EXPECT_EQ(got.bytes, expected.bytes);
  }
}

TEST(ReadAheadSource, StopsAtTheLimitAndLeavesEarlyWithoutHanging) {
  TempDir dir;
  const auto bytes = testing::RandomBytes(50000);
  testing::WriteFile(dir / "f", bytes);
  auto file = Open(dir / "f", Access::Read, Disposition::OpenExisting);
  {
    ReadAheadSource ahead(*file, 30000, 4096, 2);
    std::vector<std::uint8_t> buffer(40000);
    EXPECT_EQ(ahead.Read(buffer.data(), buffer.size()), 30000u);
    EXPECT_EQ(ahead.Read(buffer.data(), 10), 0u);
  }
  // Given up after one request, with the worker still ahead.
  ReadAheadSource abandoned(*file, 20000, 1024, 2);
  std::uint8_t first[10];
  EXPECT_EQ(abandoned.Read(first, sizeof first), 10u);
  EXPECT_EQ(std::vector<std::uint8_t>(first, first + 10),
            std::vector<std::uint8_t>(bytes.begin() + 30000, bytes.begin() + 30010));
}

TEST(WriteBehindSink, WritesEverythingInOrderByFinishOrDestruction) {
  TempDir dir;
  const auto bytes = testing::RandomBytes(30011);
  for (const bool finishExplicitly : {true, false}) {
    auto file = Open(dir / "out", Access::Write, Disposition::CreateAlways);
    {
      WriteBehindSink behind(*file, 1000, 3);
      std::size_t pos = 0;
      for (std::size_t step = 1; pos < bytes.size(); step = step * 3 % 4099 + 1) {
        const std::size_t n = std::min(step, bytes.size() - pos);
        EXPECT_EQ(behind.Write(bytes.data() + pos, n), n);
        pos += n;
      }
      if (finishExplicitly) {
        behind.Finish();
        EXPECT_EQ(file->BytesWritten(), bytes.size());
      }
    }
    EXPECT_EQ(file->BytesWritten(), bytes.size());
    EXPECT_FALSE(file->WriteFailed());
    file->Close();
    EXPECT_EQ(testing::ReadFile(dir / "out"), bytes) << finishExplicitly;
  }
}

// A device that is always full refuses every write; the file remembers it
// as it would after direct writes.
TEST(WriteBehindSink, AShortWriteIsRememberedByTheFile) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto file = Open("/dev/full", Access::Write, Disposition::OpenExisting);
  ASSERT_TRUE(file);
  WriteBehindSink behind(*file, 4096, 2);
  const auto bytes = testing::RandomBytes(10000);
  behind.Write(bytes.data(), bytes.size());
  behind.Finish();
  EXPECT_TRUE(file->WriteFailed());
  EXPECT_EQ(file->BytesWritten(), 0u);
}

}  // namespace
}  // namespace quillock::platform
