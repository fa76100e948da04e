// A table of refusals: one row per rule of the header's grammar and of the
// stanza types this layer reads, each from a small file built here. Every
// row is refused for its own reason: the reason it gives is checked too.

#include <gtest/gtest.h>

#include <string>

#include "age_test_support.h"
#include "step_by_step.h"

namespace quillock::age::testing {
namespace {

// Parts of well-formed headers. The MAC is never reached in these rows: a
// fixed one (43 canonical characters) stands in.
const std::string V1 = "age-encryption.org/v1\n";
// Byte 9 repeated is just filler: 32 bytes are 256 bits, which take 43 base64 characters. The rows
// need a share of the right length and encoding, not one made for the example identity, so
// unwrapping with that identity ends in NoIdentityMatches.
const std::string kShare = step::Base64(step::Bytes(32, 9));  // 43 characters
// Being shorter than 64 columns, this line also ends its stanza body. A stanza with an empty body,
// such as "-> other", needs an empty line in its place.
const std::string kBody = step::Base64(step::Bytes(32, 5));   // 43 characters: one short body line
// 16 bytes are 128 bits, so the salt is 22 characters long.
const std::string kSalt = step::Base64(step::Bytes(16, 3));
// The letter A stands for six zero bits, so the two unused bits of the last character are zero and
// the text is canonical.
const std::string kMac = "--- " + std::string(43, 'A') + "\n";
// Built from kShare and kBody, so it has to stay below them: these globals are initialised in the
// order they are defined.
const std::string kX25519 = "-> X25519 " + kShare + "\n" + kBody + "\n";
// The work factor of 10 is below the limit of 22, so a row using this stanza is refused for
// something other than its cost.
const std::string kScrypt = "-> scrypt " + kSalt + " 10\n" + kBody + "\n";

// The base64 of n bytes, its last character changed so that its unused
// bits are set: the bytes are the same, the encoding not canonical.
std::string NonCanonical(std::size_t n) {
  // Zero bytes encode as a run of A, so the unused bits at the end start out as zero.
  std::string text = step::Base64(step::Bytes(n, 0));
  // B has the value 1 and sets only the lowest bit. For 32 bytes, 43 characters hold 258 bits and
  // leave 2 unused; for 16 bytes, 22 characters hold 132 and leave 4. So n must not be a multiple
  // of 3: no bits would be unused, and B would change the last byte instead, or there would be no
  // last character at all for 0.
  text.back() = 'B';
  return text;
}

// The step at which a row has to fail. Read means the FileReader constructor throws; the other two
// need a header that reads well and then fail in Unwrap, called with an identity or with a
// passphrase.
enum class Stage { Read, UnwrapWithKey, UnwrapWithPassphrase };

// The rows fill this by position, so a change in the order of the fields has to be made in every
// row as well.
struct Refusal {
  // Becomes part of the test's name, so it must be unique in the table and hold only ASCII
  // letters, digits and underscores.
  const char* name;
  // Owns its text because the rows join their parts at start-up; a plain pointer into such a
  // temporary would dangle.
  std::string file;
  Stage stage;
  Problem problem;
  // A piece of the error's message. It tells apart rows that share a Problem, as the many
  // Malformed ones do.
  const char* reasonPart;
};

// Stays below the strings it is built from, for they must be initialised first. A row should break
// one rule and be well formed up to there, or an earlier check answers for it. Some reasons are
// indirect: in full_body_line_without_final_line, a line of exactly 64 columns means the body goes
// on, so the 47-column MAC line is taken as its next line and fails as base64 because of its
// dashes and space.
const Refusal kRefusals[] = {
    // the version line
    {"empty_file", "", Stage::Read, Problem::Malformed, "not an age file"},
    {"other_format", "##$QA....", Stage::Read, Problem::Malformed, "not an age file"},
    {"other_version", "age-encryption.org/v2\n" + kX25519 + kMac, Stage::Read, Problem::UnsupportedVersion,
     "version v2"},
    {"empty_version", "age-encryption.org/\n" + kX25519 + kMac, Stage::Read, Problem::Malformed, "version line"},
    {"version_line_ends_with_crlf", "age-encryption.org/v1\r\n" + kX25519 + kMac, Stage::Read, Problem::Malformed,
     "version line"},
    {"header_ends_after_version", V1, Stage::Read, Problem::Malformed, "before its MAC line"},
    // stanza argument lines
    {"no_stanza", V1 + kMac, Stage::Read, Problem::Malformed, "no recipient stanza"},
    {"stanza_without_arguments", V1 + "-> \n\n" + kMac, Stage::Read, Problem::Malformed, "empty argument"},
    {"arrow_without_space", V1 + "->X25519 " + kShare + "\n" + kBody + "\n" + kMac, Stage::Read,
     Problem::Malformed, "neither"},
    {"two_spaces_between_arguments", V1 + "-> X25519  " + kShare + "\n" + kBody + "\n" + kMac, Stage::Read,
     Problem::Malformed, "empty argument"},
    {"space_after_last_argument", V1 + "-> X25519 " + kShare + " \n" + kBody + "\n" + kMac, Stage::Read,
     Problem::Malformed, "empty argument"},
    {"argument_with_control_character", V1 + "-> X25519\t" + kShare + "\n" + kBody + "\n" + kMac, Stage::Read,
     Problem::Malformed, "visible ASCII"},
    {"argument_beyond_ascii", V1 + "-> caf\xC3\xA9\n\n" + kX25519 + kMac, Stage::Read, Problem::Malformed,
     "visible ASCII"},
    {"line_of_neither_kind", V1 + kX25519 + "+> X25519\n\n" + kMac, Stage::Read, Problem::Malformed, "neither"},
    // stanza bodies
    {"body_line_of_65_columns", V1 + "-> other\n" + std::string(65, 'A') + "\n\n" + kMac, Stage::Read,
     Problem::Malformed, "longer than 64 columns"},
    {"full_body_line_without_final_line", V1 + "-> other\n" + std::string(64, 'A') + "\n" + kMac, Stage::Read,
     Problem::Malformed, "canonical unpadded base64"},
    {"body_with_padding", V1 + "-> other\nAA==\n" + kMac, Stage::Read, Problem::Malformed,
     "canonical unpadded base64"},
    {"body_not_canonical", V1 + "-> other\n" + NonCanonical(32) + "\n" + kMac, Stage::Read, Problem::Malformed,
     "canonical unpadded base64"},
    {"body_outside_the_alphabet", V1 + "-> other\nAA-A\n" + kMac, Stage::Read, Problem::Malformed,
     "canonical unpadded base64"},
    // libsodium would read a byte above 0x7F as "/"
    {"body_byte_beyond_ascii", V1 + "-> X25519 " + kShare + "\n" + kBody.substr(0, 20) + "\xEF" + kBody.substr(21) +
                                   "\n" + kMac,
     Stage::Read, Problem::Malformed, "canonical unpadded base64"},
    {"share_byte_beyond_ascii", V1 + "-> X25519 " + kShare.substr(0, 20) + "\xFD" + kShare.substr(21) + "\n" + kBody +
                                    "\n" + kMac,
     Stage::Read, Problem::Malformed, "visible ASCII"},
    {"header_ends_inside_a_body", V1 + "-> other\n" + std::string(64, 'A') + "\n", Stage::Read,
     Problem::Malformed, "inside a stanza body"},
    // the MAC line
    {"mac_line_missing", V1 + kX25519, Stage::Read, Problem::Malformed, "before its MAC line"},
    {"mac_without_space", V1 + kX25519 + "---" + std::string(43, 'A') + "\n", Stage::Read, Problem::Malformed,
     "MAC line"},
    {"mac_of_42_characters", V1 + kX25519 + "--- " + std::string(42, 'A') + "\n", Stage::Read, Problem::Malformed,
     "MAC line"},
    {"mac_with_padding", V1 + kX25519 + "--- " + std::string(43, 'A') + "=\n", Stage::Read, Problem::Malformed,
     "MAC line"},
    {"mac_not_canonical", V1 + kX25519 + "--- " + NonCanonical(32) + "\n", Stage::Read, Problem::Malformed,
     "MAC is not canonical"},
    {"mac_byte_beyond_ascii", V1 + kX25519 + "--- " + std::string(20, 'A') + "\x80" + std::string(22, 'A') + "\n",
     Stage::Read, Problem::Malformed, "MAC is not canonical"},
    {"mac_line_without_line_feed", V1 + kX25519 + "--- " + std::string(43, 'A'), Stage::Read, Problem::Malformed,
     "before its MAC line"},
    {"header_over_a_mebibyte", V1 + "-> " + std::string(std::size_t(1) << 20, 'a') + "\n\n" + kMac, Stage::Read,
     Problem::Malformed, "longer than"},
    // X25519 stanzas
    {"x25519_one_argument", V1 + "-> X25519\n" + kBody + "\n" + kMac, Stage::Read, Problem::Malformed,
     "exactly two arguments"},
    {"x25519_three_arguments", V1 + "-> X25519 " + kShare + " extra\n" + kBody + "\n" + kMac, Stage::Read,
     Problem::Malformed, "exactly two arguments"},
    {"x25519_share_of_31_bytes", V1 + "-> X25519 " + step::Base64(step::Bytes(31, 9)) + "\n" + kBody + "\n" + kMac,
     Stage::Read, Problem::Malformed, "share is not"},
    {"x25519_share_not_canonical", V1 + "-> X25519 " + NonCanonical(32) + "\n" + kBody + "\n" + kMac, Stage::Read,
     Problem::Malformed, "share is not"},
    {"x25519_body_of_31_bytes", V1 + "-> X25519 " + kShare + "\n" + step::Base64(step::Bytes(31, 5)) + "\n" + kMac,
     Stage::Read, Problem::Malformed, "body is not 32 bytes"},
    {"x25519_body_of_33_bytes", V1 + "-> X25519 " + kShare + "\n" + step::Base64(step::Bytes(33, 5)) + "\n" + kMac,
     Stage::Read, Problem::Malformed, "body is not 32 bytes"},
    {"x25519_all_zero_shared_secret", V1 + "-> X25519 " + step::Base64(step::Bytes(32, 0)) + "\n" + kBody + "\n" + kMac,
     Stage::UnwrapWithKey, Problem::Malformed, "all-zero shared secret"},
    // scrypt stanzas
    {"scrypt_two_arguments", V1 + "-> scrypt " + kSalt + "\n" + kBody + "\n" + kMac, Stage::Read,
     Problem::Malformed, "exactly three arguments"},
    {"scrypt_four_arguments", V1 + "-> scrypt " + kSalt + " 10 10\n" + kBody + "\n" + kMac, Stage::Read,
     Problem::Malformed, "exactly three arguments"},
    {"scrypt_salt_of_15_bytes", V1 + "-> scrypt " + step::Base64(step::Bytes(15, 3)) + " 10\n" + kBody + "\n" + kMac,
     Stage::Read, Problem::Malformed, "salt is not"},
    {"scrypt_salt_not_canonical", V1 + "-> scrypt " + NonCanonical(16) + " 10\n" + kBody + "\n" + kMac, Stage::Read,
     Problem::Malformed, "salt is not"},
    {"scrypt_work_factor_leading_zero", V1 + "-> scrypt " + kSalt + " 010\n" + kBody + "\n" + kMac, Stage::Read,
     Problem::Malformed, "leading zeros"},
    {"scrypt_work_factor_zero", V1 + "-> scrypt " + kSalt + " 0\n" + kBody + "\n" + kMac, Stage::Read,
     Problem::Malformed, "leading zeros"},
    {"scrypt_work_factor_not_decimal", V1 + "-> scrypt " + kSalt + " 1e3\n" + kBody + "\n" + kMac, Stage::Read,
     Problem::Malformed, "leading zeros"},
    {"scrypt_work_factor_signed", V1 + "-> scrypt " + kSalt + " +10\n" + kBody + "\n" + kMac, Stage::Read,
     Problem::Malformed, "leading zeros"},
    {"scrypt_body_of_33_bytes", V1 + "-> scrypt " + kSalt + " 10\n" + step::Base64(step::Bytes(33, 5)) + "\n" + kMac,
     Stage::Read, Problem::Malformed, "body is not 32 bytes"},
    {"scrypt_beside_x25519", V1 + kX25519 + kScrypt + kMac, Stage::Read, Problem::Malformed, "only stanza"},
    {"scrypt_beside_unknown_stanza", V1 + kScrypt + "-> other\n\n" + kMac, Stage::Read, Problem::Malformed,
     "only stanza"},
    {"two_scrypt_stanzas", V1 + kScrypt + kScrypt + kMac, Stage::Read, Problem::Malformed, "only stanza"},
    // Above the limit (2^23 would need 8 GiB, 2^99999999999 is beyond any
    // machine): refused at once, before any work.
    {"scrypt_work_factor_23", V1 + "-> scrypt " + kSalt + " 23\n" + kBody + "\n" + kMac, Stage::UnwrapWithPassphrase,
     Problem::WorkFactorTooHigh, "above this build's limit of 22"},
    {"scrypt_work_factor_enormous", V1 + "-> scrypt " + kSalt + " 99999999999\n" + kBody + "\n" + kMac,
     Stage::UnwrapWithPassphrase, Problem::WorkFactorTooHigh, "above this build's limit"},
    // post-quantum stanzas, recognised by name
    {"mlkem768x25519_only", V1 + "-> mlkem768x25519 " + step::Base64(step::Bytes(1120, 1)) + "\n" + kBody + "\n" + kMac,
     Stage::Read, Problem::PostQuantum, "this file is for a post-quantum key, which this build does not read"},
    {"mlkem768p256tag_only", V1 + "-> mlkem768p256tag Ke5Xmw " + step::Base64(step::Bytes(1153, 1)) + "\n" + kBody +
                                 "\n" + kMac,
     Stage::Read, Problem::PostQuantum, "post-quantum key"},
    // the kind of key asked for
    {"identities_for_a_passphrase_file", V1 + kScrypt + kMac, Stage::UnwrapWithKey, Problem::WrongKind,
     "for a passphrase"},
    {"passphrase_for_a_file_to_keys", V1 + kX25519 + kMac, Stage::UnwrapWithPassphrase, Problem::WrongKind,
     "for keys"},
    {"no_stanza_for_the_identity", V1 + kX25519 + "-> other\n\n" + kMac, Stage::UnwrapWithKey,
     Problem::NoIdentityMatches, "none of the identities"},
    {"post_quantum_beside_a_stanza_for_someone_else",
     V1 + kX25519 + "-> mlkem768x25519 " + step::Base64(step::Bytes(1120, 1)) + "\n" + kBody + "\n" + kMac,
     Stage::UnwrapWithKey, Problem::PostQuantum, "post-quantum key"},
};

// GoogleTest finds this through the namespace of Refusal, so the two must stay together. Without
// it, a failing row would be shown as a dump of the struct's bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

// The leading colons are needed: inside quillock::age::testing, a bare "testing" would name this
// namespace and not GoogleTest's.
class HeaderRefusal : public ::testing::TestWithParam<Refusal> {};

// A passphrase's rows are refused before any scrypt run, on the caller's
// thread and by the unwrapping a job can stop alike.
enum class Unwrapping { OnTheCallersThread, Stoppable };

// Returns void because ASSERT_NE and FAIL leave the function with a plain return. That return ends
// this call only, not the test that made it, and it skips the scrypt check at the end.
void ExpectRefused(const Refusal& refusal, Unwrapping unwrapping) {
  const Bytes file = BytesOf(refusal.file);
  MemorySource source(file.data(), file.size());
  // Taken before the reader exists, so a run started by reading the header would be noticed too.
  // Only the difference counts, so earlier runs do no harm.
  const std::uint64_t runs = ScryptCount();
  try {
    // Reads the header. Rows of Stage::Read have to throw here and go straight to the catch.
    FileReader reader(source);
    // A Read row that gets this far was wrongly accepted. Stopping here keeps an error from Unwrap
    // from passing for the expected one.
    ASSERT_NE(refusal.stage, Stage::Read) << "the header was read";
    // With an identity there is one way to unwrap, so the unwrapping argument is not looked at.
    // The stoppable form gets a callback that never asks for a stop, so that the refusal can only
    // come from the file.
    if (refusal.stage == Stage::UnwrapWithKey) reader.Unwrap({ExampleIdentity()});
    else if (unwrapping == Unwrapping::Stoppable) reader.Unwrap(kPassphrase, [] { return false; });
    else reader.Unwrap(kPassphrase);
    // Reached when Unwrap returns normally. An exception of a type other than Error is not caught
    // below and fails the test through GoogleTest.
    FAIL() << "a file key came out";
  } catch (const Error& error) {
    EXPECT_EQ(error.problem(), refusal.problem) << error.what();
    // Looks for a part of the message, so the rest of the wording may change. An empty reasonPart
    // would match any message.
    EXPECT_NE(std::string(error.what()).find(refusal.reasonPart), std::string::npos) << error.what();
  }
  EXPECT_EQ(ScryptCount(), runs) << "a refused file cost an scrypt run";
}

// Only passphrase rows run twice, since the second argument makes no difference to the others.
// Each call builds its own source and reader, so the second starts from the first byte again.
TEST_P(HeaderRefusal, IsRefusedForItsOwnReason) {
  ExpectRefused(GetParam(), Unwrapping::OnTheCallersThread);
  if (GetParam().stage == Stage::UnwrapWithPassphrase) ExpectRefused(GetParam(), Unwrapping::Stoppable);
}

// The lambda names each test after its row, as in
// Rules/HeaderRefusal.IsRefusedForItsOwnReason/empty_file, so that a single row can be picked with
// a filter.
INSTANTIATE_TEST_SUITE_P(Rules, HeaderRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows above are refused at the step they name and no earlier: the same
// files with the fault mended read (the stanza shape rows), which shows that
// the parts the rows share are well formed.
TEST(HeaderRefusal, TheRowsPartsAreWellFormed) {
  // The third file shows that an unknown stanza with an empty body is accepted beside X25519. So
  // scrypt_beside_unknown_stanza is refused for the company scrypt keeps, not for the shape of the
  // other stanza.
  for (const std::string& file : {V1 + kX25519 + kMac, V1 + kScrypt + kMac, V1 + kX25519 + "-> other\n\n" + kMac}) {
    const Bytes bytes = BytesOf(file);
    MemorySource source(bytes.data(), bytes.size());
    // Only the header is read, so the filler MAC, share and body need not be genuine. The braces
    // matter: FileReader(source) as a statement would declare a new variable called source instead
    // of reading this one.
    EXPECT_NO_THROW(FileReader{source}) << file;
  }
}

}  // namespace
}  // namespace quillock::age::testing
