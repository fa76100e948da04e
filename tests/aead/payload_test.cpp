// The chunked payload on its own: sizes around the chunk edges and across
// several batches, the sizes a sealed payload may have, and the ways a run
// ends early.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "aead/payload_plan.h"
#include "aead/sealed_format.h"
#include "aead_test_support.h"
#include "common/test_streams.h"

namespace quillock::aead::testing {
namespace {

using quillock::testing::FillingSink;
using quillock::testing::PipeSource;

// Chunks of 4096 bytes keep inputs of several batches small. 12 is also the lowest exponent the
// format takes: 11 is refused in the last test.
constexpr unsigned kLog2 = 12;
constexpr std::uint64_t C = std::uint64_t(1) << kLog2;

// The size is the seed, so equal sizes give equal bytes in each call and each run, and a failure
// can be repeated.
Bytes RandomBytes(std::size_t size) {
  std::mt19937_64 generator(size);
  Bytes bytes(size);
  for (auto& b : bytes) b = std::uint8_t(generator());
  return bytes;
}

// Byte i is seed + 13 * i modulo 256, so seed 1 gives 1, 14, 27 and so on, and seeds 1 and 2 give
// keys that differ in every byte.
SecretKey TestKey(std::uint8_t seed) {
  SecretKey key;
  for (std::size_t i = 0; i < key.size(); ++i) key.data()[i] = std::uint8_t(seed + 13 * i);
  return key;
}

// What one run left behind, filled in whatever the status, so that cancelled and damaged runs can
// be examined too.
struct PayloadRun {
  PayloadStatus status;
  Bytes out;
  std::vector<std::uint64_t> progress;
};

// The callback refuses on call number stopAfter: with 3 it answers true, true, false, and the
// refused call is still recorded. The default never stops a run.
PayloadRun Seal(const Bytes& plain, unsigned log2 = kLog2, std::size_t stopAfter = SIZE_MAX) {
  MemorySource source(plain.data(), plain.size());
  PayloadRun run;
  MemorySink sink;
  run.status = SealPayload(source, plain.size(), sink, TestKey(1), log2, [&](std::uint64_t done) {
    run.progress.push_back(done);
    return run.progress.size() < stopAfter;
  });
  run.out = std::move(sink.bytes);
  return run;
}

// Uses the same key as Seal and passes the sealed size, so a size that fits no plaintext can be
// refused before any chunk is read.
PayloadRun Open(const Bytes& sealed, unsigned log2 = kLog2, std::size_t stopAfter = SIZE_MAX) {
  MemorySource source(sealed.data(), sealed.size());
  PayloadRun run;
  MemorySink sink;
  run.status = OpenPayload(source, sealed.size(), sink, TestKey(1), log2, [&](std::uint64_t done) {
    run.progress.push_back(done);
    return run.progress.size() < stopAfter;
  });
  run.out = std::move(sink.bytes);
  return run;
}

// Progress after every chunk, in order, ending at the whole size.
void ExpectProgressPerChunk(const std::vector<std::uint64_t>& progress, std::uint64_t plainSize) {
  // Rounds up: C + 1 bytes make 2 chunks. Empty plaintext still has one chunk, which carries a tag
  // and reports progress once.
  const std::uint64_t chunks = plainSize == 0 ? 1 : (plainSize + C - 1) / C;
  // Must stay an ASSERT: the count is at least 1, so past this line back() has an element to read.
  ASSERT_EQ(progress.size(), chunks);
  // The last entry is left out because its chunk may be short: 3 * C + 5 reports 4096, 8192, 12288
  // and then 12293.
  for (std::size_t i = 0; i + 1 < progress.size(); ++i) EXPECT_EQ(progress[i], (i + 1) * C);
  EXPECT_EQ(progress.back(), plainSize);
}

class PayloadSize : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(PayloadSize, RoundTripsWithProgressPerChunk) {
  const std::uint64_t size = GetParam();
  const Bytes plain = RandomBytes(size);
  const PayloadRun sealed = Seal(plain);
  ASSERT_EQ(sealed.status, PayloadStatus::Ok);
  EXPECT_EQ(sealed.out.size(), SealedSize(size, kLog2));
  ExpectProgressPerChunk(sealed.progress, size);

  const PayloadRun opened = Open(sealed.out);
  ASSERT_EQ(opened.status, PayloadStatus::Ok);
  EXPECT_TRUE(opened.out == plain);
  ExpectProgressPerChunk(opened.progress, size);
}

// A pipe's payload: no size up front, the source read to its end. The
// chunks and their last-chunk flag come out as they do for a known size.
TEST_P(PayloadSize, StreamsWithoutASizeAsWithOne) {
  const Bytes plain = RandomBytes(GetParam());
  const Bytes known = Seal(plain).out;
  PipeSource pipe(plain);
  MemorySink sealed;
  ASSERT_EQ(SealPayload(pipe, std::nullopt, sealed, TestKey(1), kLog2), PayloadStatus::Ok);
  // Sealing adds nothing random of its own: the same key and plaintext give the same bytes, so
  // whole outputs can be compared.
  EXPECT_TRUE(sealed.bytes == known);

  PipeSource sealedPipe(known);
  MemorySink opened;
  std::vector<std::uint64_t> progress;
  // push_back returns nothing, so the comma supplies the true that lets the run go on.
  ASSERT_EQ(OpenPayload(sealedPipe, std::nullopt, opened, TestKey(1), kLog2,
                        [&](std::uint64_t done) { return progress.push_back(done), true; }),
            PayloadStatus::Ok);
  EXPECT_TRUE(opened.bytes == plain);
  ExpectProgressPerChunk(progress, plain.size());
}

// Past two and a half batches, so that batches overlap and are written in order.
const std::uint64_t kManyBatches = (ChunksPerBatch(kLog2) * 5 / 2) * C + 77;

// Whole multiples of C matter as much as the odd sizes: there the last chunk is full, and only its
// flag tells it from the ones before.
INSTANTIATE_TEST_SUITE_P(ChunkEdges, PayloadSize,
                         ::testing::Values(0, 1, C - 1, C, C + 1, 3 * C, 3 * C + 5, kManyBatches));

TEST(Payload, SealsTheSameWhateverTheSourceHandsOutPerRead) {
  const Bytes plain = RandomBytes(5 * C + 9);
  PipeSource source(plain);
  MemorySink sink;
  ASSERT_EQ(SealPayload(source, plain.size(), sink, TestKey(1), kLog2), PayloadStatus::Ok);
  EXPECT_EQ(sink.bytes, Seal(plain).out);
}

TEST(Payload, DefaultChunkSizeRoundTripsAcrossBatches) {
  // Three batches and one byte as long as the default chunk is 64 KiB; the factor is written out
  // here and does not follow kDefaultChunkLog2.
  const Bytes plain = RandomBytes(ChunksPerBatch(kDefaultChunkLog2) * 3 * (std::size_t(1) << 16) + 1);
  const PayloadRun sealed = Seal(plain, kDefaultChunkLog2);
  ASSERT_EQ(sealed.status, PayloadStatus::Ok);
  const PayloadRun opened = Open(sealed.out, kDefaultChunkLog2);
  ASSERT_EQ(opened.status, PayloadStatus::Ok);
  EXPECT_TRUE(opened.out == plain);
}

TEST(Payload, WrongKeyIsDamagedAndWritesNothing) {
  const PayloadRun sealed = Seal(RandomBytes(3 * C));
  MemorySource source(sealed.out.data(), sealed.out.size());
  MemorySink sink;
  // The sealed size is a valid one, so the refusal comes from the first chunk's tag, before
  // anything is written.
  EXPECT_EQ(OpenPayload(source, sealed.out.size(), sink, TestKey(2), kLog2), PayloadStatus::Damaged);
  EXPECT_TRUE(sink.bytes.empty());
}

TEST(Payload, DamageInALaterBatchStopsAfterTheVerifiedOnes) {
  const Bytes plain = RandomBytes(kManyBatches);
  Bytes sealed = Seal(plain).out;
  const std::size_t damagedChunk = ChunksPerBatch(kLog2) + 3;  // in the second batch
  // Each sealed chunk takes C + kTagSize = 4112 bytes. One flipped bit leaves the size valid, so
  // only that chunk's tag can show the damage.
  sealed[damagedChunk * (C + kTagSize) + 1] ^= 1;
  const PayloadRun opened = Open(sealed);
  EXPECT_EQ(opened.status, PayloadStatus::Damaged);
  // An upper bound, since how many good chunks of the damaged batch still get written is left
  // open.
  EXPECT_LE(opened.out.size(), damagedChunk * C);
  EXPECT_TRUE(std::equal(opened.out.begin(), opened.out.end(), plain.begin()));
}

TEST(Payload, ProgressReturningFalseCancels) {
  const Bytes plain = RandomBytes(kManyBatches);
  const PayloadRun sealed = Seal(plain, kLog2, 3);
  EXPECT_EQ(sealed.status, PayloadStatus::Cancelled);
  EXPECT_EQ(sealed.progress.size(), 3u);
  EXPECT_LT(sealed.out.size(), SealedSize(plain.size(), kLog2));

  const PayloadRun opened = Open(Seal(plain).out, kLog2, 3);
  EXPECT_EQ(opened.status, PayloadStatus::Cancelled);
  EXPECT_EQ(opened.progress.size(), 3u);
  // Exact, unlike the sealing case: a chunk counted by progress has been written, including the
  // one whose report cancelled the run.
  EXPECT_EQ(opened.out.size(), 3 * C);
}

TEST(Payload, ShortSourceIsReadFailed) {
  const Bytes plain = RandomBytes(kManyBatches);
  MemorySource shortPlain(plain.data(), plain.size() - 1);
  MemorySink sink;
  EXPECT_EQ(SealPayload(shortPlain, plain.size(), sink, TestKey(1), kLog2), PayloadStatus::ReadFailed);

  const Bytes sealed = Seal(plain).out;
  // The size passed below is the full one, so the missing bytes count as a failed read. A stream
  // without a size, cut short, is Damaged instead.
  MemorySource shortSealed(sealed.data(), sealed.size() - C);
  EXPECT_EQ(OpenPayload(shortSealed, sealed.size(), sink, TestKey(1), kLog2), PayloadStatus::ReadFailed);
}

TEST(Payload, SinkStoringLessIsWriteFailed) {
  const Bytes plain = RandomBytes(kManyBatches);
  MemorySource source(plain.data(), plain.size());
  FillingSink fullHalfWay(SealedSize(plain.size(), kLog2) / 2);
  EXPECT_EQ(SealPayload(source, plain.size(), fullHalfWay, TestKey(1), kLog2), PayloadStatus::WriteFailed);

  const Bytes sealed = Seal(plain).out;
  MemorySource sealedSource(sealed.data(), sealed.size());
  // Only the final byte does not fit, so a short write of the very last chunk has to be noticed
  // too.
  FillingSink fullBeforeTheEnd(plain.size() - 1);
  EXPECT_EQ(OpenPayload(sealedSource, sealed.size(), fullBeforeTheEnd, TestKey(1), kLog2),
            PayloadStatus::WriteFailed);
}

struct SizePair {
  std::uint64_t plain;
  std::uint64_t sealed;
};

TEST(PayloadSizes, SealedAndPlainSizesCorrespond) {
  // Each chunk adds a 16-byte tag: C + 1 needs two, hence C + 33, and 3 * C + 5 needs four, hence
  // 64 + 5 = 69 more.
  const SizePair pairs[] = {{0, 16},          {1, 17},
                            {C - 1, C + 15},  {C, C + 16},
                            {C + 1, C + 33},  {3 * C, 3 * C + 48},
                            {3 * C + 5, 3 * C + 69}};
  for (const SizePair& pair : pairs) {
    EXPECT_EQ(SealedSize(pair.plain, kLog2), pair.sealed) << pair.plain;
    EXPECT_EQ(PlainSize(pair.sealed, kLog2), pair.plain) << pair.sealed;
  }
  // Beyond 32 bits, with the largest chunks the format takes: 256 chunks of 16 MiB and one of 3
  // bytes.
  const std::uint64_t fourGiB = std::uint64_t(4) << 30;
  EXPECT_EQ(PlainSize(SealedSize(fourGiB + 3, 24), 24), fourGiB + 3);
}

TEST(PayloadSizes, SizesNoPlaintextGivesAreDamaged) {
  // Nothing, part of a tag, and a whole chunk followed by an empty one.
  for (std::uint64_t sealedSize : {std::uint64_t(0), std::uint64_t(15), C + kTagSize + kTagSize,
                                   2 * (C + kTagSize) + 3}) {
    EXPECT_FALSE(PlainSize(sealedSize, kLog2)) << sealedSize;
    const Bytes sealed(sealedSize, 0);
    // Once with the size, which is enough to refuse by itself, and once as a stream, where the
    // reader has to find out from the data.
    for (const std::optional<std::uint64_t> given : {std::optional(sealedSize), std::optional<std::uint64_t>()}) {
      PipeSource source(sealed);
      MemorySink sink;
      EXPECT_EQ(OpenPayload(source, given, sink, TestKey(1), kLog2), PayloadStatus::Damaged) << sealedSize;
    }
  }
}

// A stream has no size to check first: one cut after a whole chunk, or
// with a chunk added after the last, is refused by the chunks' own flags,
// after the chunks before it and nothing more.
TEST(PayloadSizes, AStreamCutOrExtendedAtAChunkEdgeIsDamaged) {
  const Bytes plain = RandomBytes(kManyBatches);
  const Bytes sealed = Seal(plain).out;
  const std::size_t slot = C + kTagSize;
  // The third chunk now ends the stream without having been sealed as the last, so at most the two
  // before it come out.
  Bytes cut(sealed.begin(), sealed.begin() + std::ptrdiff_t(3 * slot));
  Bytes extended = Seal(RandomBytes(2 * C)).out;
  const Bytes another = Seal(RandomBytes(C)).out;
  // The added chunk was sealed under the same key and is valid by itself. What gives it away is
  // the second chunk, sealed as the last but no longer at the end.
  extended.insert(extended.end(), another.begin(), another.end());
  for (const Bytes* stream : {&cut, &extended}) {
    PipeSource source(*stream);
    MemorySink sink;
    EXPECT_EQ(OpenPayload(source, std::nullopt, sink, TestKey(1), kLog2), PayloadStatus::Damaged);
    EXPECT_LE(sink.bytes.size(), 2 * C);
  }
}

TEST(PayloadSizes, ChunkSizesOutsideTheFormatAreRefused) {
  EXPECT_THROW(SealedSize(1, 11), std::invalid_argument);
  EXPECT_THROW(PlainSize(17, 25), std::invalid_argument);
  const Bytes plain(10);
  MemorySource source(plain.data(), plain.size());
  MemorySink sink;
  // Shifting a 64-bit value by 64 is undefined, so the exponent has to be checked before any chunk
  // size is computed from it.
  EXPECT_THROW(SealPayload(source, plain.size(), sink, TestKey(1), 64), std::invalid_argument);
}

}  // namespace
}  // namespace quillock::aead::testing
