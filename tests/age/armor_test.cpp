// ASCII armor: what the strict form allows reads, and every departure from
// it is refused, from an armored file the layer wrote and then changed.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "age/armor.h"
#include "age_test_support.h"

namespace quillock::age::testing {
namespace {

constexpr std::size_t C = kChunkSize;

std::string ArmoredFile(std::size_t plainSize) {
  return Text(SealBytes(PatternBytes(plainSize), Recipients::Keys({ExampleIdentity().Recipient()}),
                        Encoding::Armored));
}

// The armored subject: 1001 bytes of plaintext, so that its last line is
// short and ends in "==" (a 168-byte header, the nonce, one tag: 1201 bytes).
constexpr std::size_t kSubjectSize = 1001;
const std::string& Subject() {
  static const std::string text = ArmoredFile(kSubjectSize);
  return text;
}

std::size_t LineStart(const std::string& text, std::size_t line) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < line; ++i) at = text.find('\n', at) + 1;
  return at;
}

// The index of the last data line (the one before the end line).
std::size_t LastDataLine(const std::string& text) {
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines - 2;
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// The character before "==" encodes two bits and four unused ones (it is
// one of A, Q, g, w); the next character of the alphabet sets one of those.
std::string WithPaddingBitsSet(std::string text) {
  ++text[text.rfind("\n-----END") - 3];
  return text;
}

struct ArmorCase {
  const char* name;
  std::function<std::string(const std::string&)> change;
  bool opens;
};

const ArmorCase kArmorCases[] = {
    {"as_written", [](const std::string& t) { return t; }, true},
    {"whitespace_before", [](const std::string& t) { return " \t\r\n\n  " + t; }, true},
    {"whitespace_after", [](const std::string& t) { return t + "\n \t\r\n"; }, true},
    {"crlf_line_ends", [](const std::string& t) { return Replace(Replace(t, "\n", "\r\n"), "-----\n", "-----\r\n"); },
     true},
    {"all_crlf_line_ends",
     [](const std::string& t) {
       std::string crlf;
       for (const char c : t) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
       return crlf;
     },
     true},
    {"end_line_without_line_feed", [](const std::string& t) { return t.substr(0, t.size() - 1); }, true},
    {"data_after_end_line", [](const std::string& t) { return t + "x"; }, false},
    {"second_armor_after_end_line", [](const std::string& t) { return t + t; }, false},
    {"text_before_begin_line", [](const std::string& t) { return "Hello\n" + t; }, false},
    {"label_in_lower_case",
     [](const std::string& t) { return Replace(t, "BEGIN AGE ENCRYPTED FILE", "BEGIN age encrypted file"); }, false},
    {"begin_line_misspelt", [](const std::string& t) { return Replace(t, "-----BEGIN", "----BEGIN"); }, false},
    {"end_line_misspelt", [](const std::string& t) { return Replace(t, "FILE-----\n", "FILE----\n"); }, false},
    {"no_end_line", [](const std::string& t) { return t.substr(0, t.rfind("-----END")); }, false},
    {"empty_line_inside",
     [](const std::string& t) { return std::string(t).insert(LineStart(t, 2), "\n"); }, false},
    {"short_line_inside",
     [](const std::string& t) { return std::string(t).erase(LineStart(t, 2) - 5, 4); }, false},
    {"line_of_68_columns",
     [](const std::string& t) { return std::string(t).insert(LineStart(t, 2) - 1, "AAAA"); }, false},
    {"line_of_63_columns_at_the_end_of_a_line",
     [](const std::string& t) { return std::string(t).erase(LineStart(t, 2) - 2, 1); }, false},
    {"space_inside_a_line", [](const std::string& t) { return std::string(t).replace(LineStart(t, 1) + 10, 1, " "); },
     false},
    // libsodium would read a byte above 0x7F as "/": in place of one, it
    // would change nothing.
    {"byte_beyond_ascii_for_a_slash",
     [](const std::string& t) { return std::string(t).replace(t.find('/', LineStart(t, 1)), 1, "\xEF"); }, false},
    {"last_line_padding_removed",
     [](const std::string& t) {
       const std::size_t end = t.rfind("\n-----END");
       return std::string(t).erase(end - 1, 1);
     },
     false},
    {"last_line_padding_bits_set", [](const std::string& t) { return WithPaddingBitsSet(t); }, false},
    {"padding_in_a_middle_line",
     [](const std::string& t) { return std::string(t).replace(LineStart(t, 3) - 3, 2, "=="); }, false},
    {"armor_without_data",
     [](const std::string&) { return std::string(kArmorBegin) + "\n" + std::string(kArmorEnd) + "\n"; }, false},
};

void PrintTo(const ArmorCase& armorCase, std::ostream* out) { *out << armorCase.name; }

class Armor : public ::testing::TestWithParam<ArmorCase> {};

TEST_P(Armor, ReadsOnlyTheStrictForm) {
  const ArmorCase& armorCase = GetParam();
  const Opened opened = OpenBytes(BytesOf(armorCase.change(Subject())), WithIdentities({ExampleIdentity()}));
  if (armorCase.opens) {
    ASSERT_TRUE(opened.ok()) << opened.reason;
    EXPECT_EQ(opened.plain, PatternBytes(kSubjectSize));
  } else {
    EXPECT_FALSE(opened.ok()) << "opened";
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, Armor, ::testing::ValuesIn(kArmorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// As written: a begin line, lines of 64 columns, a last line of at most 64
// with its padding, the end line; the payload cut where the armor ends.
TEST(ArmorForm, WritesTheStrictForm) {
  for (const std::size_t size : {std::size_t(0), std::size_t(1000), C, 3 * C + 1}) {
    const std::string text = ArmoredFile(size);
    ASSERT_EQ(text.rfind(std::string(kArmorBegin) + "\n", 0), 0u);
    ASSERT_EQ(text.substr(text.size() - kArmorEnd.size() - 1), std::string(kArmorEnd) + "\n");
    const std::size_t last = LastDataLine(text);
    for (std::size_t line = 1; line <= last; ++line) {
      const std::size_t start = LineStart(text, line);
      const std::size_t length = text.find('\n', start) - start;
      if (line < last) ASSERT_EQ(length, 64u) << size << " line " << line;
      else ASSERT_TRUE(length > 0 && length <= 64 && length % 4 == 0) << size;
    }
    EXPECT_TRUE(StartsArmored(text));
  }
}

TEST(ArmorForm, SubjectHasTheCharactersTheCasesChange) {
  ASSERT_NE(Subject().find('/', LineStart(Subject(), 1)), std::string::npos);
  EXPECT_EQ(Subject().substr(Subject().rfind("\n-----END") - 2, 2), "==");  // padded: 1201 = 3 * 400 + 1
}

// A fault in the armor is named by the reader, whether it falls in the
// header's lines or after the payload.
TEST(ArmorForm, FaultsAreNamed) {
  const Opened inHeader = OpenBytes(BytesOf(Replace(Subject(), "\n", "\n\n")), WithIdentities({ExampleIdentity()}));
  EXPECT_NE(inHeader.reason.find("armor"), std::string::npos) << inHeader.reason;

  const Bytes padding = BytesOf(WithPaddingBitsSet(Subject()));
  MemorySource paddingSource(padding.data(), padding.size());
  FileReader paddingReader(paddingSource);
  MemorySink ignored;
  EXPECT_EQ(paddingReader.OpenPayload(ignored, paddingReader.Unwrap({ExampleIdentity()})), PayloadStatus::Damaged);
  EXPECT_EQ(paddingReader.ArmorFault(), "a line of the armor is not canonical base64");

  const Bytes trailing = BytesOf(Subject() + "more");
  MemorySource source(trailing.data(), trailing.size());
  FileReader reader(source);
  MemorySink sink;
  EXPECT_EQ(reader.OpenPayload(sink, reader.Unwrap({ExampleIdentity()})), PayloadStatus::Damaged);
  EXPECT_EQ(reader.ArmorFault(), "data follows the armor's end line");
}

}  // namespace
}  // namespace quillock::age::testing
