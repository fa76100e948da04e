// The header's fields against the format's limits: each at its limit is
// read, each one step beyond is refused with the fault that names it.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "aead/sealed_format.h"
#include "aead_test_support.h"

namespace quillock::aead::testing {
namespace {

// A header sealed under an all-zero key: the limits do not depend on the key.
HeaderBytes ValidHeaderBytes() {
  const SecretKey zeroKey;
  return SealHeader(FixedHeader(kDefaultChunkLog2), zeroKey);
}

// One edit to a valid header: value overwrites the bytes from offset on, and the rest stays as
// sealed.
struct FieldCase {
  const char* name;
  std::size_t offset;
  std::vector<std::uint8_t> value;  // stored at offset
  HeaderFault expected;
};

// The header's byte order, lowest byte first: 8191 is 0x1FFF and gives FF 1F 00 00.
std::vector<std::uint8_t> Le32(std::uint32_t v) {
  return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// Offsets count from the start of the container: memory at 7, passes at 11, lanes at 15, cipher at
// 32, chunk size at 33, reserved bytes from 50 to 63. The legacy case turns the marker ##$QA into
// ##$05.
const FieldCase kFieldCases[] = {
    {"memory_8MiB", 7, Le32(8192), HeaderFault::None},
    {"memory_below_8MiB", 7, Le32(8191), HeaderFault::BadKdfParams},
    {"memory_zero", 7, Le32(0), HeaderFault::BadKdfParams},
    {"memory_4GiB", 7, Le32(4u << 20), HeaderFault::None},
    {"memory_above_4GiB", 7, Le32((4u << 20) + 1), HeaderFault::BadKdfParams},
    {"memory_largest", 7, Le32(0xFFFFFFFF), HeaderFault::BadKdfParams},
    {"passes_1", 11, Le32(1), HeaderFault::None},
    {"passes_0", 11, Le32(0), HeaderFault::BadKdfParams},
    {"passes_64", 11, Le32(64), HeaderFault::None},
    {"passes_65", 11, Le32(65), HeaderFault::BadKdfParams},
    {"lanes_0", 15, {0}, HeaderFault::BadKdfParams},
    {"lanes_2", 15, {2}, HeaderFault::BadKdfParams},
    {"chunk_log2_12", 33, {12}, HeaderFault::None},
    {"chunk_log2_11", 33, {11}, HeaderFault::BadChunkSize},
    {"chunk_log2_24", 33, {24}, HeaderFault::None},
    {"chunk_log2_25", 33, {25}, HeaderFault::BadChunkSize},
    {"version_0", 5, {0}, HeaderFault::UnknownVersion},
    {"version_2", 5, {2}, HeaderFault::UnknownVersion},
    {"kdf_0", 6, {0}, HeaderFault::UnknownKdf},
    {"kdf_2", 6, {2}, HeaderFault::UnknownKdf},
    {"cipher_0", 32, {0}, HeaderFault::UnknownCipher},
    {"cipher_2", 32, {2}, HeaderFault::UnknownCipher},
    {"reserved_first", 50, {1}, HeaderFault::ReservedNotZero},
    {"reserved_last", 63, {0x80}, HeaderFault::ReservedNotZero},
    {"legacy_marker", 3, {'0', '5'}, HeaderFault::NotAuthenticated},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FieldCase. Without it a failing case is printed as raw bytes.
void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

class HeaderField : public ::testing::TestWithParam<FieldCase> {};

// The edit leaves the MAC as it was, and edited headers within the limits must still parse:
// ParseHeader judges the fields, and authenticity is a separate step.
TEST_P(HeaderField, ReadOrRefused) {
  const FieldCase& c = GetParam();
  HeaderBytes bytes = ValidHeaderBytes();
  std::memcpy(bytes.data() + c.offset, c.value.data(), c.value.size());
  HeaderFault fault = HeaderFault::None;
  const auto header = ParseHeader(bytes.data(), bytes.size(), fault);
  EXPECT_EQ(fault, c.expected) << DescribeHeaderFault(fault);
  // A header comes back exactly when no fault is reported, so callers may test either one.
  EXPECT_EQ(header.has_value(), c.expected == HeaderFault::None);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Limits, HeaderField, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 123456 is 0x1E240, stored as 40 E2 01 00. Its bytes differ from one another, so a reader with
// the wrong byte order would not get the same number back.
TEST(Header, FieldsReadBackAsSealed) {
  Header written = FixedHeader(20);
  written.kdf = {123456, 7, 1};
  const HeaderBytes bytes = SealHeader(written, SecretKey());
  HeaderFault fault;
  const auto read = ParseHeader(bytes.data(), bytes.size(), fault);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->kdf, written.kdf);
  EXPECT_EQ(read->salt, written.salt);
  EXPECT_EQ(read->chunkLog2, 20);
  EXPECT_EQ(read->nonce, written.nonce);
}

TEST(Header, ShortInputIsTruncatedAndLegacyIsNotAuthenticated) {
  const HeaderBytes bytes = ValidHeaderBytes();
  // Left unset on purpose of the check: the comparisons below hold because ParseHeader stores a
  // fault whenever it returns no header.
  HeaderFault fault;
  EXPECT_FALSE(ParseHeader(bytes.data(), kHeaderSize - 1, fault));
  EXPECT_EQ(fault, HeaderFault::Truncated);
  EXPECT_FALSE(ParseHeader(bytes.data(), 3, fault));
  EXPECT_EQ(fault, HeaderFault::Truncated);

  // Long enough to hold a marker, so the refusal comes from the fourth byte, 0 instead of Q. The
  // marker is five bytes, hence the 5 and 4 below.
  const std::uint8_t legacy[] = "##$07 and the rest of an old container";
  EXPECT_FALSE(HasAuthenticatedMarker(legacy, sizeof legacy));
  EXPECT_TRUE(HasAuthenticatedMarker(bytes.data(), 5));
  EXPECT_FALSE(HasAuthenticatedMarker(bytes.data(), 4));
}

TEST(Header, WriterRefusesWhatReadersWould) {
  // Each entry breaks one limit and keeps the others: memory one KiB too low, no passes, one pass
  // too many, two lanes.
  for (KdfParams kdf : {KdfParams{8191, 1, 1}, KdfParams{8192, 0, 1}, KdfParams{8192, 65, 1},
                        KdfParams{8192, 1, 2}}) {
    Header header = FixedHeader(12);
    header.kdf = kdf;
    EXPECT_THROW(SealHeader(header, SecretKey()), std::invalid_argument);
  }
  // Chunk sizes run from 2^12 to 2^24 bytes, so 25 is the first value too large.
  EXPECT_THROW(SealHeader(FixedHeader(25), SecretKey()), std::invalid_argument);
}

}  // namespace
}  // namespace quillock::aead::testing
