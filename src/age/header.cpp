/*
 * Parses an age header line by line into stanzas and a MAC, and builds the same text for writing.
 * ReadHeader draws its lines through HeaderLines, which records them, so the MAC is later computed
 * over what was read and not over a re-encoding; WriteHeader takes its input from MacInput
 * instead. Both directions meet in HeaderMac. Reading does not check the MAC, because that needs
 * the file key: once a stanza has yielded it, HeaderAuthentic does the check.
 */
#include "age/header.h"

#include <algorithm>

#include "age/base64.h"
#include "age/error.h"

namespace quillock::age {
namespace {

constexpr std::string_view kStanzaMark = "-> ";
constexpr std::string_view kMacMark = "---";
// For 32 bytes: (256 + 5) / 6 is 43.
constexpr std::size_t kMacColumns = UnpaddedLength(sizeof(Mac));  // 43

bool IsVisible(char c) { return c >= 0x21 && c <= 0x7E; }  // VCHAR
bool AllVisible(std::string_view text) { return std::all_of(text.begin(), text.end(), IsVisible); }

// The header's lines, counted against the largest header there may be,
// and kept as read: the MAC runs over those very bytes.
class HeaderLines {
 public:
  explicit HeaderLines(LineSource& lines) : lines_(lines) {}

  // The next line, which must end with a line feed.
  std::string Next(const char* missing) {
    const auto line = lines_.ReadLine(kMaxHeaderSize - read_.size(), "the header");
    // An unfinished last line is refused like an absent one, with the caller's reason.
    if (!line || !line->hasLineFeed) Refuse(missing);
    // ReadLine strips the line feed, but the MAC covers it, so it is put back.
    read_ += line->text + '\n';
    return line->text;
  }
  // Everything before the line Next gave last.
  std::string BeforeLastLine(const std::string& last) const {
    // The extra 1 is the line feed. The argument must be the line most recently returned, as only
    // its length is used.
    return read_.substr(0, read_.size() - last.size() - 1);
  }

 private:
  LineSource& lines_;
  std::string read_;
};

void CheckVersionLine(const std::string& line) {
  if (line.compare(0, kVersionPrefix.size(), kVersionPrefix) != 0) Refuse("the file is not an age file");
  const std::string_view version = std::string_view(line).substr(kVersionPrefix.size());
  // Comes before the version comparison so that only visible characters reach that error's text. A
  // carriage return before the line feed is refused here too, as Malformed; "v2" passes and ends
  // as UnsupportedVersion.
  if (version.empty() || !AllVisible(version)) Refuse("the version line is not one the format allows");
  if (line != kVersionLine)
    throw Error(Problem::UnsupportedVersion,
                "the file is of age format version " + std::string(version) + ", which this build does not read");
}

// Returns at least one argument, which Stanza::Type relies on when it takes the front. Text
// without a further space makes min pick the text's end, so "X25519 abc" is cut at 6 and then at
// 10.
std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> arguments;
  for (std::size_t start = 0;;) {
    const std::size_t space = std::min(text.find(' ', start), text.size());
    const std::string_view argument = text.substr(start, space - start);
    // A leading, doubled or trailing space each shows up as an empty argument.
    if (argument.empty()) Refuse("a stanza has an empty argument or a space too many");
    if (!AllVisible(argument)) Refuse("a stanza argument holds a character other than visible ASCII");
    arguments.emplace_back(argument);
    if (space == text.size()) return arguments;
    start = space + 1;
  }
}

// Body lines up to the first shorter than 64 columns (which may be empty).
std::vector<std::uint8_t> ReadBody(HeaderLines& lines) {
  std::string text;
  for (;;) {
    const std::string line = lines.Next("the header ends inside a stanza body");
    if (line.size() > kBodyColumns) Refuse("a stanza body line is longer than 64 columns");
    text += line;
    // 48 bytes fill exactly 64 columns, so such a body goes on to an empty line, which ends it.
    // Without that line the next header line would be taken as body.
    if (line.size() < kBodyColumns) break;
  }
  // Decoded as one text, so the canonical rule applies to the body's end and not to each line.
  auto body = DecodeBase64(text);
  if (!body) Refuse("a stanza body is not canonical unpadded base64");
  return std::move(*body);
}

Mac ParseMacLine(const std::string& line) {
  // The length is tested first, which keeps the index in range. It also fixes the decoded size: 43
  // characters give 32 bytes, exactly what the copy into mac can hold.
  if (line.size() != kMacMark.size() + 1 + kMacColumns || line[kMacMark.size()] != ' ')
    Refuse("the MAC line is not \"---\", a space and 43 base64 characters");
  const auto bytes = DecodeBase64(std::string_view(line).substr(kMacMark.size() + 1));
  if (!bytes) Refuse("the header's MAC is not canonical unpadded base64");
  Mac mac{};
  std::copy(bytes->begin(), bytes->end(), mac.begin());
  return mac;
}

void AppendStanza(std::string& text, const Stanza& stanza) {
  text += "->";
  for (const std::string& argument : stanza.arguments) text += ' ' + argument;
  text += '\n';
  const std::string body = EncodeBase64(stanza.body.data(), stanza.body.size());
  // Full lines of 64 columns, then one shorter, which is empty when the
  // body fills its last line.
  std::size_t at = 0;
  // The subtraction cannot wrap: at moves on only when a full line remains. A 32-byte body gives
  // one line of 43 columns; a 48-byte body gives a full line and an empty one.
  for (; body.size() - at >= kBodyColumns; at += kBodyColumns) text += body.substr(at, kBodyColumns) + '\n';
  text += body.substr(at) + '\n';
}

}  // namespace

Header ReadHeader(LineSource& source) {
  HeaderLines lines(source);
  const std::string version = lines.Next("the file is not an age file: it has no version line");
  CheckVersionLine(version);
  Header header;
  for (;;) {
    const std::string line = lines.Next("the header ends before its MAC line");
    if (line.compare(0, kStanzaMark.size(), kStanzaMark) == 0) {
      Stanza stanza;
      stanza.arguments = SplitArguments(std::string_view(line).substr(kStanzaMark.size()));
      // Consumes the body lines too, so the loop's next line is again a stanza or the MAC line.
      stanza.body = ReadBody(lines);
      header.stanzas.push_back(std::move(stanza));
      continue;
    }
    if (line.compare(0, kMacMark.size(), kMacMark) != 0)
      Refuse("a header line starts with neither \"->\" nor \"---\"");
    header.mac = ParseMacLine(line);
    // Must use the line just read, before any further Next. The space and the MAC itself stay out
    // of the input.
    header.macInput = lines.BeforeLastLine(line) + std::string(kMacMark);
    break;
  }
  // A MAC line straight after the version line parses, but is refused here.
  if (header.stanzas.empty()) Refuse("the header has no recipient stanza");
  return header;
}

// Arguments go in as given: ReadHeader accepts the result only if they are non-empty, visible
// ASCII and each stanza has at least one.
std::string MacInput(const std::vector<Stanza>& stanzas) {
  std::string text = std::string(kVersionLine) + '\n';
  for (const Stanza& stanza : stanzas) AppendStanza(text, stanza);
  return text + std::string(kMacMark);
}

Mac HeaderMac(const FileKey& fileKey, std::string_view macInput) {
  // The label keeps this key apart from the payload key, which is derived from the same file key
  // under "payload".
  const Key macKey = HkdfSha256(fileKey.data(), fileKey.size(), nullptr, 0, "header");
  return HmacSha256(macKey, macInput);
}

std::string WriteHeader(const std::vector<Stanza>& stanzas, const FileKey& fileKey) {
  const std::string macInput = MacInput(stanzas);
  const Mac mac = HeaderMac(fileKey, macInput);
  // macInput already ends in "---", so the space and the MAC complete that line.
  return macInput + ' ' + EncodeBase64(mac.data(), mac.size()) + '\n';
}

bool HeaderAuthentic(const Header& header, const FileKey& fileKey) {
  // Relies on the macInput that ReadHeader recorded.
  return SameMac(HeaderMac(fileKey, header.macInput), header.mac);
}

}  // namespace quillock::age
