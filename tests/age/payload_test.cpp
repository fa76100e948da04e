// The payload as a stream: sealed from a pipe whose size nobody knows,
// opened from a pipe, a size that does not hold, a sink that fills up, a
// stop asked for half-way, and memory that stays flat whatever the size.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "age_test_support.h"
#include "common/system_only.h"
#include "common/test_streams.h"
#include "step_by_step.h"
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quillock::age::testing {
namespace {

constexpr std::size_t C = kChunkSize;

using quillock::testing::FillingSink;
using quillock::testing::PipeSource;

const Recipients& ToExample() {
  static const Recipients recipients = Recipients::Keys({ExampleIdentity().Recipient()});
  return recipients;
}

const step::Bytes kExampleSecret(32, 0x42);

// Without a size, the last chunk is where the pipe ends: a whole chunk at a
// multiple of 64 KiB, and the format's construction opens it.
TEST(PayloadStream, SealsFromAPipeOfUnknownSize) {
  for (const std::size_t size : {std::size_t(0), std::size_t(1), C, 2 * C, 2 * C + 1}) {
    const Bytes plain = PatternBytes(size);
    for (const Encoding encoding : {Encoding::Binary, Encoding::Armored}) {
      PipeSource pipe(plain);
      MemorySink sealed;
      ASSERT_EQ(SealFile(pipe, sealed, ToExample(), encoding), PayloadStatus::Ok);
      if (encoding == Encoding::Binary) {
        EXPECT_EQ(step::OpenX25519File(sealed.bytes, kExampleSecret), plain) << size;
      }
      PipeSource sealedPipe(sealed.bytes);
      FileReader reader(sealedPipe);
      MemorySink opened;
      ASSERT_EQ(reader.OpenPayload(opened, reader.Unwrap({ExampleIdentity()})), PayloadStatus::Ok) << size;
      EXPECT_TRUE(opened.bytes == plain) << size;
    }
  }
}

TEST(PayloadStream, ASizeIsReadExactly) {
  const Bytes plain = PatternBytes(3 * C);
  MemorySource longer(plain.data(), plain.size());
  MemorySink sealed;
  ASSERT_EQ(SealFile(longer, sealed, ToExample(), Encoding::Binary, {}, C + 5), PayloadStatus::Ok);
  EXPECT_EQ(OpenBytes(sealed.bytes, WithIdentities({ExampleIdentity()})).plain, Bytes(plain.begin(), plain.begin() + C + 5));

  // A source that ends before its size is a read that failed, not a shorter file.
  PipeSource shorter(plain);
  MemorySink ignored;
  EXPECT_EQ(SealFile(shorter, ignored, ToExample(), Encoding::Binary, {}, plain.size() + 1), PayloadStatus::ReadFailed);
}

TEST(PayloadStream, ProgressReturningFalseStops) {
  const Bytes plain = PatternBytes(20 * C);
  MemorySource source(plain.data(), plain.size());
  MemorySink sealed;
  int calls = 0;
  EXPECT_EQ(SealFile(source, sealed, ToExample(), Encoding::Binary, [&](std::uint64_t) { return ++calls < 3; }),
            PayloadStatus::Cancelled);
  EXPECT_EQ(calls, 3);
  EXPECT_LT(sealed.bytes.size(), plain.size());

  const Bytes file = SealBytes(plain, ToExample());
  MemorySource fileSource(file.data(), file.size());
  FileReader reader(fileSource);
  MemorySink opened;
  calls = 0;
  EXPECT_EQ(reader.OpenPayload(opened, reader.Unwrap({ExampleIdentity()}), [&](std::uint64_t) { return ++calls < 3; }),
            PayloadStatus::Cancelled);
  EXPECT_EQ(opened.bytes.size(), 3 * C);
}

TEST(PayloadStream, ASinkStoringLessIsWriteFailed) {
  const Bytes plain = PatternBytes(10 * C);
  for (const Encoding encoding : {Encoding::Binary, Encoding::Armored}) {
    for (const std::size_t capacity : {std::size_t(10), 5 * C}) {  // in the header, in the payload
      MemorySource source(plain.data(), plain.size());
      FillingSink full(capacity);
      EXPECT_EQ(SealFile(source, full, ToExample(), encoding, {}, plain.size()), PayloadStatus::WriteFailed)
          << capacity;
    }
  }
  const Bytes file = SealBytes(plain, ToExample());
  MemorySource fileSource(file.data(), file.size());
  FileReader reader(fileSource);
  FillingSink full(plain.size() - 1);
  EXPECT_EQ(reader.OpenPayload(full, reader.Unwrap({ExampleIdentity()})), PayloadStatus::WriteFailed);
}

#ifndef _WIN32
// Delivers size bytes of plaintext made on the fly, or the sealed payload
// of them (the format's construction, chunk by chunk): long streams with
// no memory of their own.
class GeneratedSource final : public ByteSource {
 public:
  GeneratedSource(std::uint64_t size, bool sealed) : plainSize_(size), sealed_(sealed) {
    if (sealed) {
      const step::Choices choices;
      key_ = step::Hkdf(choices.fileKey, choices.payloadNonce, "payload");
      piece_ = choices.payloadNonce;
    }
  }
  std::size_t Read(void* buffer, std::size_t count) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
      if (at_ == piece_.size() && !NextPiece()) break;
      const std::size_t n = std::min(count - done, piece_.size() - at_);
      std::memcpy(out + done, piece_.data() + at_, n);
      at_ += n;
      done += n;
    }
    return done;
  }

 private:
  bool NextPiece() {
    if (made_ == plainSize_ && !(sealed_ && chunks_ == 0)) return false;
    const std::size_t size = std::size_t(std::min<std::uint64_t>(C, plainSize_ - made_));
    step::Bytes plain(size, std::uint8_t(chunks_));
    made_ += size;
    const bool last = made_ == plainSize_;
    piece_ = sealed_ ? step::ChaChaSeal(key_, step::ChunkNonce(chunks_, last), plain) : plain;
    ++chunks_;
    at_ = 0;
    return true;
  }

  std::uint64_t plainSize_, made_ = 0, chunks_ = 0;
  bool sealed_;
  step::Bytes key_, piece_;
  std::size_t at_ = 0;
};

class CountingSink final : public ByteSink {
 public:
  std::size_t Write(const void*, std::size_t count) override { return count; }
};

long PeakKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// How many MiB a child process's peak resident memory grows by while it
// does work (at most 250: it comes back as the child's exit status).
long PeakGrowthMiBOf(const std::function<bool()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const long before = PeakKiB();
    const bool ok = work();
    ::_exit(ok ? int(std::min((PeakKiB() - before) / 1024, 250L)) : 255);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? long(WEXITSTATUS(status)) : -1;
}

bool Seal(std::uint64_t size, Encoding encoding) {
  GeneratedSource plain(size, false);
  CountingSink out;
  return SealFile(plain, out, ToExample(), encoding) == PayloadStatus::Ok;
}

bool Open(std::uint64_t size) {
  GeneratedSource sealed(size, true);
  CountingSink out;
  return OpenPayload(sealed, out, FileKey([] {
                       FileKey key;
                       const step::Choices choices;
                       std::copy(choices.fileKey.begin(), choices.fileKey.end(), key.data());
                       return key;
                     }())) == PayloadStatus::Ok;
}
#endif

TEST(PayloadStream, MemoryStaysFlatWhateverTheSize_LinuxOnly) {
  QUILLOCK_LINUX_ONLY("the peak memory of a forked child");
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer holds freed memory back in quarantine, so the peak says nothing";
#endif
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer keeps shadow memory for every byte touched, so the peak says nothing";
#endif
#ifndef _WIN32
  constexpr std::uint64_t kSmall = 4 * C, kLarge = std::uint64_t(256) << 20;
  for (const Encoding encoding : {Encoding::Binary, Encoding::Armored}) {
    const long small = PeakGrowthMiBOf([&] { return Seal(kSmall, encoding); });
    const long large = PeakGrowthMiBOf([&] { return Seal(kLarge, encoding); });
    ASSERT_GE(small, 0);
    ASSERT_GE(large, 0);
    EXPECT_LE(large - small, 8) << "MiB more to seal 256 MiB than 256 KiB";
  }
  const long small = PeakGrowthMiBOf([&] { return Open(kSmall); });
  const long large = PeakGrowthMiBOf([&] { return Open(kLarge); });
  ASSERT_GE(small, 0);
  ASSERT_GE(large, 0);
  EXPECT_LE(large - small, 8) << "MiB more to open 256 MiB than 256 KiB";
#endif
}

}  // namespace
}  // namespace quillock::age::testing
