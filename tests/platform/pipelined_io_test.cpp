#include "platform/pipelined_io.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/file_size_limit.h"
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

// Reads each request, borrowing the bytes where the source lends them, and
// writes them back changed (each byte plus one) when a sink is given.
Delivery Transfer(ByteSource& source, const std::vector<std::size_t>& requests, bool lend,
                  ByteSink* sink = nullptr) {
  Delivery delivery;
  for (const std::size_t request : requests) {
    std::vector<std::uint8_t> buffer(request);
    std::size_t n = 0;
    std::uint8_t* data = lend ? source.Lend(request, n) : nullptr;
    if (!data) {
      data = buffer.data();
      n = source.Read(data, request);
    }
    delivery.counts.push_back(n);
    delivery.bytes.insert(delivery.bytes.end(), data, data + n);
    if (sink) {
      for (std::size_t i = 0; i < n; ++i) ++data[i];
      EXPECT_EQ(sink->Write(data, n), n);
    }
  }
  return delivery;
}

std::vector<std::uint8_t> PlusOne(std::vector<std::uint8_t> bytes) {
  for (auto& b : bytes) ++b;
  return bytes;
}

struct Case {
  std::size_t fileSize;
  std::uint64_t limit;
  std::vector<std::size_t> requests;
};

// In small blocks (the ring still holds a whole request), the source delivers what the file delivers to the same
// requests (at the file's end, where a container's plaintext asks for 21
// bytes more than remain; at the limit; across block boundaries), whether
// the bytes are read or lent; and what goes back through the sink, changed
// in place or copied, reaches the output in order.
TEST(PipelinedTransfer, DeliversWhatTheFileDeliversAndWritesItBack) {
  const Case cases[] = {
      {0, 0, {}},
      {0, 21, {21}},
      {10000, 10021, {8192, 1829}},
      {16384, 16405, {8192, 8192, 21}},
      {10007, 5000, {777, 777, 777, 777, 777, 777, 338}},
      {3000, 3000, {1000, 1000, 1000, 1000}},
      {25000, 25000, {8192, 8192, 8192, 424}},
      {24000, 24000, {8000, 8000, 8000, 8000}},
  };
  for (const auto& c : cases) {
    for (const bool lend : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.fileSize << " bytes, limit " << c.limit
                                        << (lend ? ", lent" : ", read"));
      TempDir dir;
      testing::WriteFile(dir / "f", testing::RandomBytes(c.fileSize));
      auto direct = Open(dir / "f", Access::Read, Disposition::OpenExisting);
      auto file = Open(dir / "f", Access::Read, Disposition::OpenExisting);
      auto out = Open(dir / "out", Access::Write, Disposition::CreateAlways);
      // What the caller asks for never reaches past the limit it gave.
      const Delivery expected = Transfer(*direct, c.requests, false);
      {
        PipelinedTransfer transfer(*file, c.limit, *out, 1000, 9);
        const Delivery got = Transfer(transfer.Source(), c.requests, lend, &transfer.Sink());
        EXPECT_EQ(got.counts, expected.counts);
        EXPECT_EQ(got.bytes, expected.bytes);
        transfer.Finish();
        EXPECT_EQ(out->BytesWritten(), expected.bytes.size());
      }
      out->Close();
      EXPECT_EQ(testing::ReadFile(dir / "out"), PlusOne(expected.bytes));
    }
  }
}

// Lent bytes lie in the ring's own blocks, so changing them in place and
// writing them back costs no copy; a request across two blocks is not lent.
TEST(PipelinedTransfer, LendsWithinABlockAndReadsAcrossTwo) {
  TempDir dir;
  const auto bytes = testing::RandomBytes(5000);
  testing::WriteFile(dir / "f", bytes);
  auto file = Open(dir / "f", Access::Read, Disposition::OpenExisting);
  auto out = Open(dir / "out", Access::Write, Disposition::CreateAlways);
  PipelinedTransfer transfer(*file, bytes.size(), *out, 2048, 4);
  std::size_t n = 0;
  std::uint8_t* first = transfer.Source().Lend(2000, n);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(n, 2000u);
  EXPECT_EQ(std::vector<std::uint8_t>(first, first + n),
            std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 2000));
  EXPECT_EQ(transfer.Sink().Write(first, n), n);
  EXPECT_EQ(transfer.Source().Lend(100, n), nullptr);
  std::vector<std::uint8_t> across(3000);
  EXPECT_EQ(transfer.Source().Read(across.data(), across.size()), 3000u);
  EXPECT_EQ(transfer.Sink().Write(across.data(), across.size()), 3000u);
  // At the end a lend delivers nothing, from a place that exists.
  EXPECT_NE(transfer.Source().Lend(100, n), nullptr);
  EXPECT_EQ(n, 0u);
  transfer.Finish();
  out->Close();
  EXPECT_EQ(testing::ReadFile(dir / "out"), bytes);
}

// The sink stores no more than the source delivered; a caller reading a
// whole ring ahead of its writes gets a short read instead of waiting for
// ever; one that gives up early leaves without hanging, and only what it
// wrote back reaches the output.
TEST(PipelinedTransfer, RefusesWhatWouldOverrunOrHang) {
  TempDir dir;
  const auto bytes = testing::RandomBytes(50000);
  testing::WriteFile(dir / "f", bytes);
  auto file = Open(dir / "f", Access::Read, Disposition::OpenExisting);
  {
    auto out = Open(dir / "out", Access::Write, Disposition::CreateAlways);
    PipelinedTransfer transfer(*file, 30000, *out, 4096, 2);
    std::vector<std::uint8_t> buffer(40000);
    EXPECT_EQ(transfer.Sink().Write(bytes.data(), 10), 0u);
    EXPECT_EQ(transfer.Source().Read(buffer.data(), 6000), 6000u);
    EXPECT_EQ(transfer.Sink().Write(buffer.data(), 7000), 6000u);
    // Two blocks of 4096 make the ring: 8192 bytes ahead of the writes.
    EXPECT_EQ(transfer.Source().Read(buffer.data(), 40000), 8192u - 6000u + 4096u);
    EXPECT_EQ(transfer.Sink().Write(buffer.data(), 100), 100u);
  }
  EXPECT_EQ(testing::ReadFile(dir / "out"),
            std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 6100));
  file->Seek(0);
  {
    auto out = Open(dir / "out", Access::Write, Disposition::CreateAlways);
    PipelinedTransfer abandoned(*file, 20000, *out, 1024, 2);
    std::uint8_t first[10];
    EXPECT_EQ(abandoned.Source().Read(first, sizeof first), 10u);
    EXPECT_EQ(std::vector<std::uint8_t>(first, first + 10),
              std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10));
  }
  EXPECT_TRUE(testing::ReadFile(dir / "out").empty());
}

// A full disk refuses the writes; the file remembers it as it would after
// direct writes.
TEST(PipelinedTransfer, AShortWriteIsRememberedByTheFile_LinuxOnly) {
  if (!testing::kFileSizeLimitWorks) GTEST_SKIP() << "Linux only: a per-process file size limit fills the disk";
  TempDir dir;
  const auto bytes = testing::RandomBytes(10000);
  testing::WriteFile(dir / "f", bytes);
  auto file = Open(dir / "f", Access::Read, Disposition::OpenExisting);
  auto full = Open(dir / "out", Access::Write, Disposition::CreateNew);
  ASSERT_TRUE(full);
  testing::FileSizeLimit limit(0);
  PipelinedTransfer transfer(*file, bytes.size(), *full, 4096, 2);
  const Delivery delivery = Transfer(transfer.Source(), {8192, 8192}, true, &transfer.Sink());
  EXPECT_EQ(delivery.counts, (std::vector<std::size_t>{8192, 1808}));
  transfer.Finish();
  EXPECT_TRUE(full->WriteFailed());
  EXPECT_EQ(full->BytesWritten(), 0u);
}

}  // namespace
}  // namespace quillock::platform
