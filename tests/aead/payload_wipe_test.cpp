// What a payload's chunks pass through is wiped when the work is done: the
// batch buffers hold a file's plaintext (read before sealing, or opened),
// and freed as they were they would leave it in the process's memory.

#include <gtest/gtest.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "aead/aead_test_support.h"
#include "aead/payload_plan.h"
#include "common/memory_scan.h"

namespace quillock::aead {
namespace {

// The plaintext, byte by byte from its offset, so that no whole copy of it
// ever sits in the test's own memory.
std::uint8_t PlainByte(std::uint64_t offset) {
  std::uint64_t z = offset / 8 + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return std::uint8_t(z >> (8 * (offset % 8)));
}

class GeneratedPlaintext final : public ByteSource {
 public:
  std::size_t Read(void* buffer, std::size_t count) override {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = PlainByte(offset_++);
    return count;
  }

 private:
  std::uint64_t offset_ = 0;
};

class Discard final : public ByteSink {
 public:
  std::size_t Write(const void*, std::size_t count) override { return count; }
};

// glibc hands large blocks out as pages of their own and gives freed memory
// at the heap's top back to the system; both are held off for a scope.
class HeapOnly {
 public:
#ifdef __GLIBC__
  HeapOnly() {
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
  ~HeapOnly() {
    ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
    ::mallopt(M_TRIM_THRESHOLD, 128 << 10);
  }
#else
  HeapOnly() = default;
#endif
  HeapOnly(const HeapOnly&) = delete;
  HeapOnly& operator=(const HeapOnly&) = delete;
};

TEST(PayloadWipe, NoOpenedPlaintextIsLeftInAFreedBuffer) {
  if (!InThisBuild()) GTEST_SKIP() << "Not in this build: the authenticated format";
  if (!::quillock::testing::kMemoryScanWorks) GTEST_SKIP() << "the memory scan runs on Linux, without a sanitizer";
  // Sixteen chunks: every batch buffer of the ring ends holding some of them.
  constexpr std::uint64_t kSize = 16 << kDefaultChunkLog2;
  const SecretKey key;
  MemorySink sealed;
  GeneratedPlaintext plain;
  ASSERT_EQ(SealPayload(plain, kSize, sealed, key, kDefaultChunkLog2), PayloadStatus::Ok);
  {
    // As in a process that has run for a while: the buffers come from the
    // allocator's heap, and what is freed stays there as it was, instead of
    // going back to the system at once with its own pages.
    [[maybe_unused]] const HeapOnly heap;
    MemorySource source(sealed.bytes.data(), sealed.bytes.size());
    Discard out;
    ASSERT_EQ(OpenPayload(source, sealed.bytes.size(), out, key, kDefaultChunkLog2), PayloadStatus::Ok);
  }
  // A run from the middle of chunk 5, far from any allocator's bookkeeping.
  std::uint64_t offset = (5 << kDefaultChunkLog2) + 1000;
  const auto masked = ::quillock::testing::MaskedFrom(32, [&] { return PlainByte(offset++); });
  EXPECT_FALSE(::quillock::testing::ProcessMemoryHolds(masked)) << "plaintext was left in a freed buffer";
}

}  // namespace
}  // namespace quillock::aead
