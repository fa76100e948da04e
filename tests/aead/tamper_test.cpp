// Changed containers: every change a reader can meet is refused, and no
// plaintext of a chunk that failed reaches the output.

#include <gtest/gtest.h>

#include <functional>

#include "aead/sealed_format.h"
#include "aead_test_support.h"

namespace quillock::aead::testing {
namespace {

constexpr unsigned kLog2 = 12;
constexpr std::size_t kChunk = std::size_t(1) << kLog2;
// What a whole chunk takes up in the container: 4096 + 16 = 4112 bytes.
constexpr std::size_t kSlot = kChunk + kTagSize;
constexpr std::size_t kPlainSize = 4 * kChunk + 300;  // four whole chunks and a short last one

// Chunk 2 starts at 96 + 2 * 4112 = 8320. The index may be one past a chunk, to get where that
// chunk ends.
std::size_t ChunkStart(std::size_t index) { return kHeaderSize + index * kSlot; }

Bytes ChunkAt(const Bytes& container, std::size_t index) {
  // The last chunk is short: chunk 4 would end at 20656, but the container ends at 16860, which
  // leaves 316 bytes, tag included.
  const std::size_t end = std::min(ChunkStart(index + 1), container.size());
  return {container.begin() + ChunkStart(index), container.begin() + end};
}

// The edit works in place on a freshly sealed container and may change its length.
struct TamperCase {
  const char* name;
  std::function<void(Bytes&)> change;
  Outcome expected;
};

// Header edits must fail the MAC, so the memory case stays within the limits: 0x2000 becomes
// 0x2100, 8448 KiB. The payload edits rest on the chunk nonce: a moved chunk is opened under
// another index, and after a cut at a chunk boundary chunk 3 is opened as the last one, though it
// was not sealed as such.
const TamperCase kTamperCases[] = {
    {"header_salt_bit", [](Bytes& c) { c[20] ^= 0x01; }, Outcome::NotAuthentic},
    {"header_nonce_bit", [](Bytes& c) { c[40] ^= 0x80; }, Outcome::NotAuthentic},
    {"header_memory_bit", [](Bytes& c) { c[8] ^= 0x01; }, Outcome::NotAuthentic},  // 8 MiB to 8.25 MiB
    {"header_mac_bit", [](Bytes& c) { c[95] ^= 0x10; }, Outcome::NotAuthentic},
    {"first_chunk_ciphertext_bit", [](Bytes& c) { c[ChunkStart(0) + 7] ^= 0x04; }, Outcome::Damaged},
    {"middle_chunk_tag_bit", [](Bytes& c) { c[ChunkStart(2) + kChunk + 3] ^= 0x01; }, Outcome::Damaged},
    {"last_chunk_tag_bit", [](Bytes& c) { c.back() ^= 0x40; }, Outcome::Damaged},
    {"truncated_inside_last_chunk", [](Bytes& c) { c.pop_back(); }, Outcome::Damaged},
    {"truncated_at_chunk_boundary", [](Bytes& c) { c.resize(ChunkStart(4)); }, Outcome::Damaged},
    {"payload_missing", [](Bytes& c) { c.resize(kHeaderSize); }, Outcome::Damaged},
    {"middle_chunk_removed",
     [](Bytes& c) { c.erase(c.begin() + ChunkStart(1), c.begin() + ChunkStart(2)); }, Outcome::Damaged},
    {"two_chunks_swapped",
     [](Bytes& c) {
       // Saved first, because the next copy overwrites chunk 0. Both chunks are whole, so the
       // container keeps its length and the order is all that changes.
       const Bytes first = ChunkAt(c, 0);
       std::copy(c.begin() + ChunkStart(1), c.begin() + ChunkStart(2), c.begin() + ChunkStart(0));
       std::copy(first.begin(), first.end(), c.begin() + ChunkStart(1));
     },
     Outcome::Damaged},
    {"one_byte_appended", [](Bytes& c) { c.push_back(0); }, Outcome::Damaged},
    {"tag_sized_tail_appended", [](Bytes& c) { c.insert(c.end(), kTagSize, 0); }, Outcome::Damaged},
    {"a_chunk_appended_again",
     [](Bytes& c) {
       // The short last chunk and its copy are read as one chunk of 632 bytes, whose tag does not
       // match.
       const Bytes last = ChunkAt(c, 4);
       c.insert(c.end(), last.begin(), last.end());
     },
     Outcome::Damaged},
};

void PrintTo(const TamperCase& c, std::ostream* out) { *out << c.name; }

class Tampered : public ::testing::TestWithParam<TamperCase> {};

TEST_P(Tampered, IsRefused) {
  const TamperCase& c = GetParam();
  Bytes container = SealContainer(PatternBytes(kPlainSize), FixedHeader(kLog2), kPassword);
  c.change(container);
  const Opened opened = OpenContainer(container, kPassword);
  EXPECT_EQ(opened.outcome, c.expected);
  // The failing chunk is never written; only whole verified batches before it could be.
  if (c.expected == Outcome::Damaged) {
    // Even when the last chunk is the bad one, the four good ones before it are held back, because
    // all five share a batch. A kPlainSize spanning several batches could leave output here.
    EXPECT_TRUE(opened.plain.empty()) << opened.plain.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, Tampered, ::testing::ValuesIn(kTamperCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The payload grows from 16 to 19 bytes, a size that a 3-byte plaintext would have. The size check
// lets it through, and the tag is what refuses it.
TEST(TamperedEmpty, DataAfterTheEmptyFilesOnlyChunkIsRefused) {
  Bytes container = SealContainer({}, FixedHeader(kLog2), kPassword);
  container.insert(container.end(), {1, 2, 3});
  EXPECT_EQ(OpenContainer(container, kPassword).outcome, Outcome::Damaged);
}

// Another password gives another header key, so the header MAC fails before any chunk is opened.
// The outcome is therefore NotAuthentic, not Damaged, and it is the same one a changed header
// gives.
TEST(WrongPassword, HeaderIsNotAuthentic) {
  const Bytes container = SealContainer(PatternBytes(100), FixedHeader(kLog2), kPassword);
  const Opened opened = OpenContainer(container, "pässwort \xF0\x9F\x94\x91 quillocK");
  EXPECT_EQ(opened.outcome, Outcome::NotAuthentic);
  EXPECT_TRUE(opened.plain.empty());
}

}  // namespace
}  // namespace quillock::aead::testing
