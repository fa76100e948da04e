/*
 * Checks Md5 through both of its inputs, AddText for strings and AddBytes for raw memory, against
 * fixed digests and against each other. A digest runs from BeginDigest through adds of data to
 * FinishDigest, and the tests hold that order: input or a finish outside such a run throws
 * HashError. One object may run several digests in turn.
 */
#include "crypto/md5.h"

#include <gtest/gtest.h>

#include <string>

#include "crypto/errors.h"
#include "test_hex.h"

namespace quillock {
namespace {

std::string DigestHex(std::string_view text) {
  Md5 md5;
  std::uint8_t digest[16];
  md5.BeginDigest();
  md5.AddText(text);
  md5.FinishDigest(digest);
  return ToHex(digest, 16);
}

// The last text has 80 bytes, so a full 64-byte block is processed before the remaining 16 are
// padded.
TEST(MD5, Rfc1321TestSuite) {
  struct Case { std::string text, digest; };
  const Case cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : cases) EXPECT_EQ(DigestHex(c.text), c.digest) << c.text;
  EXPECT_TRUE(Md5::RunSelfCheck());
}

TEST(MD5, PaddingBoundaries) {
  // 55 bytes fit one padded block; 56 and 64 force a second one.
  const struct { std::size_t size; std::string digest; } cases[] = {
      {55, "EF1772B6DFF9A122358552954AD0DF65"},
      {56, "3B0C8AC703F828B04C6C197006D17218"},
      {64, "014842D480B571495A4A0363793F7367"},
  };
  for (const auto& c : cases) EXPECT_EQ(DigestHex(std::string(c.size, 'a')), c.digest) << c.size;
}

TEST(MD5, PiecewiseInputEqualsWholeInput) {
  std::string text(1000, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7 + 3);
  Md5 md5;
  std::uint8_t piecewise[16];
  md5.BeginDigest();
  // The pieces grow by one byte, 1, 2, 3 and so on, so they start and end at shifting places
  // within the 64-byte blocks. After 44 pieces 990 bytes are used, and std::min cuts the next
  // piece from 45 to the last 10.
  for (std::size_t pos = 0, step = 1; pos < text.size(); pos += step, step = step % 70 + 1)
    md5.AddBytes(text.data() + pos, std::min(step, text.size() - pos));
  md5.FinishDigest(piecewise);
  std::uint8_t whole[16];
  md5.BeginDigest();
  md5.AddBytes(text.data(), text.size());
  md5.FinishDigest(whole);
  EXPECT_EQ(ToHex(piecewise, 16), ToHex(whole, 16));
}

TEST(MD5, IdleHashRefusesInput) {
  Md5 md5;
  std::uint8_t digest[16];
  EXPECT_THROW(md5.AddBytes("x", 1), HashError);
  md5.BeginDigest();
  md5.AddText("");  // an empty text adds nothing and is no error
  md5.FinishDigest(digest);
  EXPECT_EQ(ToHex(digest, 16), "D41D8CD98F00B204E9800998ECF8427E");
  // Finishing closes the run, so the next FinishDigest or AddText needs a new BeginDigest.
  EXPECT_FALSE(md5.Initialized());
  try {
    md5.FinishDigest(digest);
    FAIL() << "a second FinishDigest must fail";
  } catch (const HashError& e) {
    EXPECT_STREQ(e.what(), "Hash not initialized");
  }
  EXPECT_THROW(md5.AddText("abc"), HashError);
}

TEST(MD5, ClassValuesWithoutInstance) {
  // These values come from the class object alone. HashSize counts bits: 128 here matches the
  // 16-byte buffers used above.
  const HashClass& md5 = Md5::Class_();
  EXPECT_EQ(md5.HashSize, 128);
  EXPECT_EQ(md5.Algorithm, "MD5");
  EXPECT_EQ(md5.Create()->HashSize(), 128);
}

TEST(MD5, WesternPasswordsHashInWindows1252) {
  // "é" is one byte (0xE9) in the Western code page; "€" is 0x80.
  EXPECT_EQ(DigestHex("caf\xC3\xA9"), DigestHex(std::string("caf\xE9")));
  // The right-hand strings pass through AddText too, although a lone 0x80 is not valid UTF-8; such
  // a byte has to reach the hash unchanged.
  EXPECT_EQ(DigestHex("\xE2\x82\xAC"), DigestHex(std::string("\x80")));
  // A text outside the code page is hashed as its UTF-8 bytes.
  const std::string cyrillic = "\xD0\xB4";
  // AddBytes does no text conversion, which makes it the reference for the raw UTF-8 bytes.
  Md5 md5;
  std::uint8_t digest[16];
  md5.BeginDigest();
  md5.AddBytes(cyrillic.data(), cyrillic.size());
  md5.FinishDigest(digest);
  EXPECT_EQ(DigestHex(cyrillic), ToHex(digest, 16));
}

}  // namespace
}  // namespace quillock
