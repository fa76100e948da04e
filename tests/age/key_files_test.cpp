// Identity files and recipients files as age's tools read them, the kinds
// of keys this build refuses by name, and the key generator's file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "age/bech32.h"
#include "age_test_support.h"

namespace quillock::age::testing {
namespace {

// Runs parse and hands back the message of the Error it throws, so that a caller can search the
// text as well as the kind. When nothing is thrown it records a failure and returns an empty
// string, in which a caller's search for a word fails too. Exceptions of other types pass through.
std::string RefusalOf(const std::function<void()>& parse, Problem expected) {
  try {
    parse();
  } catch (const Error& error) {
    EXPECT_EQ(error.problem(), expected) << error.what();
    return error.what();
  }
  ADD_FAILURE() << "nothing was refused";
  return {};
}

TEST(IdentityFile, CommentsBlankLinesAndLineEndsAreSkipped) {
  const X25519Identity second = X25519Identity::Generate();
  // Mixes CRLF and LF ends, a line of spaces only and an indented comment, and leaves the last key
  // without a line feed.
  const std::string text = "# created: 2024-05-03T10:19:05+02:00\r\n# public key: " + std::string(kExampleRecipient) +
                           "\r\n" + kExampleIdentity + "\r\n\n   \n\t# another\n" + second.Encode();
  const std::vector<X25519Identity> identities = ParseIdentityFile(text);
  ASSERT_EQ(identities.size(), 2u);
  EXPECT_EQ(identities[0].Recipient().Encode(), kExampleRecipient);
  EXPECT_EQ(identities[1].Recipient(), second.Recipient());
  // Bech32 in lower case is the same key.
  std::string lower = kExampleIdentity;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(ParseIdentityFile(lower)[0].Recipient().Encode(), kExampleRecipient);
}

TEST(IdentityFile, RefusalsNameTheLineButNeverRepeatIt) {
  std::string damaged = kExampleIdentity;
  // X and Y are both in the Bech32 alphabet, so the string stays well formed and only its checksum
  // is wrong. The choice between them guarantees a change: here the final X becomes Y.
  damaged.back() = damaged.back() == 'X' ? 'Y' : 'X';
  const std::string reason =
      RefusalOf([&] { ParseIdentityFile("# mine\n\n" + damaged + "\n"); }, Problem::Malformed);
  EXPECT_NE(reason.find("line 3"), std::string::npos) << reason;
  // The prefix "AGE-SECRET-KEY-1" is 16 characters long, so this looks for 20 characters of the
  // secret itself, which must not leak into a message.
  EXPECT_EQ(reason.find(damaged.substr(16, 20)), std::string::npos) << reason;

  EXPECT_NE(RefusalOf([] { ParseIdentityFile(
                               "AGE-SECRET-KEY-PQ-1XX76JRALNLXDMEW0CRK45QMCCH4X06SE84UN3VPM33W6HWDX0H3SK3ZQFR"); },
                      Problem::PostQuantum)
                .find("post-quantum"),
            std::string::npos);
  RefusalOf([] { ParseIdentityFile("AGE-PLUGIN-YUBIKEY-1QQQQQQ"); }, Problem::Unsupported);
  RefusalOf([] { ParseIdentityFile(kExampleRecipient); }, Problem::Malformed);
  // A file without a single key is an error, not an empty list.
  RefusalOf([] { ParseIdentityFile("# only a comment\n\n"); }, Problem::Malformed);
}

TEST(RecipientsFile, OneRecipientALineWithComments) {
  const X25519Identity other = X25519Identity::Generate();
  // Spaces around a key are trimmed along with the carriage return.
  const std::string text =
      "# the team\n" + std::string(kExampleRecipient) + "\n\n  " + other.Recipient().Encode() + "  \r\n# end\n";
  const std::vector<X25519Recipient> recipients = ParseRecipientsFile(text);
  ASSERT_EQ(recipients.size(), 2u);
  EXPECT_EQ(recipients[0].Encode(), kExampleRecipient);
  EXPECT_EQ(recipients[1], other.Recipient());
}

TEST(RecipientsFile, KeysThisBuildDoesNotWriteToAreRefusedByKind) {
  RefusalOf([] { ParseRecipientsFile("age1tag1qt8lw0ual6avlwmwatk888yqnmdamm7xfd0wak53ut6elz5c4swx2yqdj4e"); },
            Problem::Unsupported);
  RefusalOf([] { ParseRecipientsFile("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIG8 someone@example"); },
            Problem::Unsupported);
  std::string wrongChecksum = kExampleRecipient;
  // The final j becomes q, another letter of the alphabet, so the checksum is what fails.
  wrongChecksum.back() = 'q';
  EXPECT_NE(RefusalOf([&] { ParseRecipientsFile("# x\n" + wrongChecksum); }, Problem::Malformed).find("line 2"),
            std::string::npos);
  RefusalOf([] { ParseRecipientsFile(kExampleIdentity); }, Problem::Malformed);
  RefusalOf([] { ParseRecipientsFile("\n# nobody\n"); }, Problem::Malformed);
}

TEST(RecipientsFile, PostQuantumRecipientIsRefusedByName) {
  // A recipient with the post-quantum prefix and a valid checksum.
  const std::string text = EncodeBech32("age1pq", ToFiveBitGroups(std::vector<std::uint8_t>(40, 1).data(), 40));
  EXPECT_NE(RefusalOf([&] { ParseRecipientsFile(text); }, Problem::PostQuantum).find("post-quantum"),
            std::string::npos);
}

TEST(KeyGeneration, IdentityFileAsTheKeyGeneratorWritesIt) {
  const X25519Identity identity = X25519Identity::Generate();
  const std::string text = IdentityFileText(identity, std::chrono::system_clock::now());
  // The classes leave out 1, b, i and o, which Bech32 data never uses. The 58 characters are 52
  // five-bit groups for 32 bytes, (256 + 4) / 5, and 6 of checksum. regex_match must cover the
  // whole text, so an extra line would fail.
  const std::regex form(
      "# created: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)\n"
      "# public key: age1[02-9ac-hj-np-z]{58}\n"
      "AGE-SECRET-KEY-1[02-9AC-HJ-NP-Z]{58}\n");
  EXPECT_TRUE(std::regex_match(text, form)) << text;
  // The pattern checks only the form; this ties the public key comment to the identity below it.
  EXPECT_NE(text.find("# public key: " + identity.Recipient().Encode() + "\n"), std::string::npos);
  const std::vector<X25519Identity> back = ParseIdentityFile(text);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Recipient(), identity.Recipient());
  EXPECT_NE(X25519Identity::Generate().Recipient(), identity.Recipient());
}

// The created line in the local zone: UTC as "Z", others as an offset.
TEST(KeyGeneration, CreatedTimeInTheLocalZone) {
  const char* before = std::getenv("TZ");
  // Copied before the zone changes, since setenv may invalidate what getenv returned; afterwards
  // the pointer is only tested for null.
  const std::string saved = before ? before : "";
  const auto moment = std::chrono::system_clock::from_time_t(1714724345);  // 2024-05-03T08:19:05Z
  // Changes TZ for the whole process, and tzset makes the C library take it up before the time is
  // formatted.
  const auto inZone = [&](const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone);
    _tzset();
#else
    setenv("TZ", zone, 1);
    tzset();
#endif
    return LocalTimeRfc3339(moment);
  };
  EXPECT_EQ(inZone("UTC0"), "2024-05-03T08:19:05Z");
  // POSIX zone strings count hours west of UTC, so "-2" lies east and prints as +02:00, while
  // "5:30" below prints as -05:30: 08:19 less 5:30 is 02:49.
  EXPECT_EQ(inZone("XST-2"), "2024-05-03T10:19:05+02:00");
  EXPECT_EQ(inZone("YST5:30"), "2024-05-03T02:49:05-05:30");
#ifdef _WIN32
  _putenv_s("TZ", saved.c_str());
  _tzset();
#else
  // A variable that was unset is removed again, as any value left behind would decide the zone for
  // later tests.
  if (before) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
#endif
}

}  // namespace
}  // namespace quillock::age::testing
