// Changed files: a flipped byte in the header, its MAC, the payload's nonce
// and each chunk, cuts at and between chunk boundaries, data appended and
// chunks reordered are all refused, and no plaintext of a chunk that did
// not verify reaches the output.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "age_test_support.h"

namespace quillock::age::testing {
namespace {

constexpr std::size_t C = kChunkSize;
constexpr std::size_t kSlot = C + kTagSize;

// The file every row changes: four whole chunks and a short last one, to
// the example recipient.
struct Subject {
  Bytes plain = PatternBytes(4 * C + 300);
  Bytes file = SealBytes(plain, Recipients::Keys({ExampleIdentity().Recipient()}));
  std::size_t headerEnd = Text(file).find("\n--- ") + 5 + 43 + 1;
  std::size_t ChunkStart(std::size_t index) const { return headerEnd + kPayloadNonceSize + index * kSlot; }
};

const Subject& TheSubject() {
  static const Subject subject;
  return subject;
}

struct Tamper {
  const char* name;
  std::function<void(Bytes&, const Subject&)> change;
  std::optional<Problem> refusedWith;  // refused before the payload; otherwise the payload is Damaged
};

// Another base64 character in place of the one at index: the text stays
// base64, what it encodes changes.
void ChangeCharacter(Bytes& file, std::size_t index) { file[index] = file[index] == 'A' ? 'B' : 'A'; }

Bytes Slice(const Bytes& file, std::size_t from, std::size_t to) {
  return Bytes(file.begin() + std::ptrdiff_t(from), file.begin() + std::ptrdiff_t(std::min(to, file.size())));
}

const Tamper kTampers[] = {
    {"version_line_byte", [](Bytes& f, const Subject&) { f[20] = '2'; }, Problem::UnsupportedVersion},
    {"stanza_share_character", [](Bytes& f, const Subject&) { ChangeCharacter(f, 32); }, Problem::NoIdentityMatches},
    {"stanza_body_character", [](Bytes& f, const Subject&) { ChangeCharacter(f, Text(f).find("\n--- ") - 10); },
     Problem::NoIdentityMatches},
    {"stanza_type_renamed", [](Bytes& f, const Subject&) { f[25] = 'Y'; }, Problem::NoIdentityMatches},
    {"mac_character", [](Bytes& f, const Subject& s) { ChangeCharacter(f, s.headerEnd - 10); }, Problem::HeaderChanged},
    {"stanza_added",
     [](Bytes& f, const Subject&) {
       const std::string added = "-> example.com/other\n\n";
       const std::size_t mark = Text(f).find("---");
       f.insert(f.begin() + std::ptrdiff_t(mark), added.begin(), added.end());
     },
     Problem::HeaderChanged},
    {"payload_nonce_byte", [](Bytes& f, const Subject& s) { f[s.headerEnd + 3] ^= 0x80; }, std::nullopt},
    {"first_chunk_byte", [](Bytes& f, const Subject& s) { f[s.ChunkStart(0) + 7] ^= 0x04; }, std::nullopt},
    {"second_chunk_byte", [](Bytes& f, const Subject& s) { f[s.ChunkStart(1) + 1000] ^= 0x04; }, std::nullopt},
    {"third_chunk_tag_byte", [](Bytes& f, const Subject& s) { f[s.ChunkStart(2) + C + 3] ^= 0x01; }, std::nullopt},
    {"fourth_chunk_byte", [](Bytes& f, const Subject& s) { f[s.ChunkStart(3)] ^= 0x10; }, std::nullopt},
    {"last_chunk_tag_byte", [](Bytes& f, const Subject&) { f.back() ^= 0x40; }, std::nullopt},
    {"cut_inside_the_last_chunk", [](Bytes& f, const Subject&) { f.pop_back(); }, std::nullopt},
    {"cut_to_less_than_a_tag", [](Bytes& f, const Subject& s) { f.resize(s.ChunkStart(4) + 10); }, std::nullopt},
    {"cut_at_the_last_chunk_boundary", [](Bytes& f, const Subject& s) { f.resize(s.ChunkStart(4)); }, std::nullopt},
    {"cut_at_an_earlier_chunk_boundary", [](Bytes& f, const Subject& s) { f.resize(s.ChunkStart(2)); }, std::nullopt},
    {"cut_between_boundaries", [](Bytes& f, const Subject& s) { f.resize(s.ChunkStart(1) + 5000); }, std::nullopt},
    {"cut_inside_the_nonce", [](Bytes& f, const Subject& s) { f.resize(s.headerEnd + 8); }, std::nullopt},
    {"payload_missing", [](Bytes& f, const Subject& s) { f.resize(s.headerEnd); }, std::nullopt},
    {"chunks_without_nonce", [](Bytes& f, const Subject& s) { f.resize(s.headerEnd + kPayloadNonceSize); },
     std::nullopt},
    {"one_byte_appended", [](Bytes& f, const Subject&) { f.push_back(0); }, std::nullopt},
    {"tag_sized_tail_appended", [](Bytes& f, const Subject&) { f.insert(f.end(), kTagSize, 0); }, std::nullopt},
    {"last_chunk_appended_again",
     [](Bytes& f, const Subject& s) {
       const Bytes last = Slice(f, s.ChunkStart(4), f.size());
       f.insert(f.end(), last.begin(), last.end());
     },
     std::nullopt},
    {"two_chunks_swapped",
     [](Bytes& f, const Subject& s) {
       const Bytes first = Slice(f, s.ChunkStart(0), s.ChunkStart(1));
       std::copy(f.begin() + std::ptrdiff_t(s.ChunkStart(1)), f.begin() + std::ptrdiff_t(s.ChunkStart(2)),
                 f.begin() + std::ptrdiff_t(s.ChunkStart(0)));
       std::copy(first.begin(), first.end(), f.begin() + std::ptrdiff_t(s.ChunkStart(1)));
     },
     std::nullopt},
    {"middle_chunk_removed",
     [](Bytes& f, const Subject& s) {
       f.erase(f.begin() + std::ptrdiff_t(s.ChunkStart(1)), f.begin() + std::ptrdiff_t(s.ChunkStart(2)));
     },
     std::nullopt},
};

void PrintTo(const Tamper& tamper, std::ostream* out) { *out << tamper.name; }

class Tampered : public ::testing::TestWithParam<Tamper> {};

TEST_P(Tampered, IsRefusedAndNoUnverifiedPlaintextComesOut) {
  const Tamper& tamper = GetParam();
  const Subject& subject = TheSubject();
  Bytes file = subject.file;
  tamper.change(file, subject);
  const Opened opened = OpenBytes(file, WithIdentities({ExampleIdentity()}));
  if (tamper.refusedWith) {
    EXPECT_TRUE(opened.refused);
    EXPECT_EQ(opened.problem, *tamper.refusedWith) << opened.reason;
    return;
  }
  EXPECT_FALSE(opened.refused) << opened.reason;
  EXPECT_EQ(opened.status, PayloadStatus::Damaged);
  // Whatever came out is the start of the plaintext, verified chunk by chunk.
  ASSERT_LE(opened.plain.size(), subject.plain.size());
  EXPECT_TRUE(std::equal(opened.plain.begin(), opened.plain.end(), subject.plain.begin()));
}

INSTANTIATE_TEST_SUITE_P(Changes, Tampered, ::testing::ValuesIn(kTampers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Tampered, TheUnchangedSubjectOpens) {
  const Opened opened = OpenBytes(TheSubject().file, WithIdentities({ExampleIdentity()}));
  ASSERT_TRUE(opened.ok()) << opened.reason;
  EXPECT_EQ(opened.plain, TheSubject().plain);
}

// A file that ends exactly at a chunk boundary: cut after its first chunk,
// that chunk now looks like the last, and its nonce's flag says it is not.
TEST(Tampered, WholeChunkFileCutAtItsBoundaryIsDamaged) {
  Bytes file = SealBytes(PatternBytes(2 * C), Recipients::Keys({ExampleIdentity().Recipient()}));
  file.resize(file.size() - kSlot);
  EXPECT_EQ(OpenBytes(file, WithIdentities({ExampleIdentity()})).status, PayloadStatus::Damaged);
}

}  // namespace
}  // namespace quillock::age::testing
