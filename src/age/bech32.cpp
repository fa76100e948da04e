/*
 * Turns a prefix and 5-bit groups into Bech32 text and back, and repacks bytes into such groups
 * and back. Encoding computes the checksum over the lower-cased prefix and the groups, and raises
 * the case of the finished text last; decoding lower-cases first, splits at the last "1" and runs
 * the same sum. The repacking is a separate step: a caller with bytes runs ToFiveBitGroups before
 * EncodeBech32, and FromFiveBitGroups after DecodeBech32.
 */
#include "age/bech32.h"

#include <array>
#include <cctype>

#include "age/error.h"
#include "base/secure_wipe.h"

namespace quillock::age {
namespace {

// A character's position is its group's value: "q" is 0, "l" is 31. The digit "1" is absent, so it
// can serve as the separator.
constexpr std::string_view kCharset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::size_t kChecksumLength = 6;
constexpr std::size_t kMaxHrpLength = 83;

// BCH generator of the checksum code, from BIP 173.
constexpr std::array<std::uint32_t, 5> kGenerator = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};

// The state is 30 bits wide. Each step shifts it up by one group, and the five bits pushed out at
// the top choose which generator words are mixed back in. Values must be below 32, so that each
// fills only the five bits just vacated.
std::uint32_t Polymod(const std::vector<std::uint8_t>& values) {
  std::uint32_t checksum = 1;
  for (const std::uint8_t value : values) {
    const std::uint32_t top = checksum >> 25;
    checksum = (checksum & 0x1ffffff) << 5 ^ value;
    for (std::size_t i = 0; i < kGenerator.size(); ++i)
      if ((top >> i) & 1) checksum ^= kGenerator[i];
  }
  return checksum;
}

// The HRP spread over 5-bit values as the checksum covers it: high bits,
// a zero, low bits.
std::vector<std::uint8_t> ExpandHrp(std::string_view hrp) {
  std::vector<std::uint8_t> values;
  // For "age" the result is 3, 3, 3, 0, 1, 7, 5.
  for (const char c : hrp) values.push_back(std::uint8_t(c) >> 5);
  values.push_back(0);
  for (const char c : hrp) values.push_back(std::uint8_t(c) & 31);
  return values;
}

std::vector<std::uint8_t> ChecksumInput(std::string_view hrp, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> values = ExpandHrp(hrp);
  values.insert(values.end(), data.begin(), data.end());
  return values;
}

// The range leaves out the space, and bytes above 0x7F whether char is signed or not.
bool IsHrpCharacter(char c) { return c >= 33 && c <= 126; }

std::string Lower(std::string_view text) {
  std::string lower(text);
  // tolower is undefined for a negative char, hence the cast.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Must see the text as given: once lowered, a mixture can no longer be told. Digits count as
// neither case.
void RequireOneCase(std::string_view text) {
  bool lower = false, upper = false;
  for (const char c : text) {
    lower |= c >= 'a' && c <= 'z';
    upper |= c >= 'A' && c <= 'Z';
  }
  if (lower && upper) Refuse("a Bech32 string mixes upper and lower case");
}

// A copy of a key's text, which may be an identity's: wiped when it goes.
struct WipedText {
  std::string text;
  ~WipedText() { SecureFill(text.data(), text.size(), 0); }
};

}  // namespace

std::string EncodeBech32(std::string_view hrp, const std::vector<std::uint8_t>& data, bool upper) {
  if (hrp.empty() || hrp.size() > kMaxHrpLength) Refuse("a Bech32 prefix must have 1 to 83 characters");
  for (const char c : hrp)
    if (!IsHrpCharacter(c)) Refuse("a Bech32 prefix holds a character outside the printable ones");
  const std::string lowerHrp = Lower(hrp);
  std::vector<std::uint8_t> values = ChecksumInput(lowerHrp, data);
  // Six zeros stand where the checksum will go. The remainder XOR 1 is the value that, put in
  // their place, makes Polymod give 1, which is what DecodeBech32 tests for.
  values.insert(values.end(), kChecksumLength, 0);
  const std::uint32_t checksum = Polymod(values) ^ 1;

  std::string text = lowerHrp + '1';
  for (const std::uint8_t group : data) {
    // Also keeps the index inside the 32 characters of kCharset.
    if (group > 31) Refuse("a Bech32 group has more than 5 bits");
    text += kCharset[group];
  }
  // The highest group comes first: the shifts run 25, 20, down to 0.
  for (std::size_t i = 0; i < kChecksumLength; ++i) text += kCharset[(checksum >> (5 * (5 - i))) & 31];
  if (upper)
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

Bech32 DecodeBech32(std::string_view text) {
  RequireOneCase(text);
  // Refuse throws, so the destructor wipes this copy on refusals as well as on return.
  const WipedText wiped{Lower(text)};
  const std::string& lower = wiped.text;
  // The last "1", because a prefix may hold one itself: in "a1b1..." the prefix is "a1b".
  const std::size_t separator = lower.rfind('1');
  if (separator == std::string::npos) Refuse("a Bech32 string has no separator");
  if (separator == 0 || separator > kMaxHrpLength) Refuse("a Bech32 prefix must have 1 to 83 characters");
  if (lower.size() - separator - 1 < kChecksumLength) Refuse("a Bech32 checksum is too short");
  Bech32 decoded;
  decoded.hrp = lower.substr(0, separator);
  for (const char c : decoded.hrp)
    if (!IsHrpCharacter(c)) Refuse("a Bech32 prefix holds a character outside the printable ones");
  for (std::size_t i = separator + 1; i < lower.size(); ++i) {
    const std::size_t value = kCharset.find(lower[i]);
    if (value == std::string_view::npos) Refuse("a Bech32 string holds a character outside its alphabet");
    decoded.data.push_back(std::uint8_t(value));
  }
  // The groups still include the checksum here; it is cut off only after the test, and the length
  // check above ensures there are six to cut.
  if (Polymod(ChecksumInput(decoded.hrp, decoded.data)) != 1) Refuse("a Bech32 checksum does not match");
  decoded.data.resize(decoded.data.size() - kChecksumLength);
  return decoded;
}

std::vector<std::uint8_t> ToFiveBitGroups(const std::uint8_t* bytes, std::size_t size) {
  std::vector<std::uint8_t> groups;
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // At most 4 bits wait from the byte before, so 12 are live; older ones that overflow at the
    // top have already been emitted. The byte 0xFF gives 31, then its last three bits padded to
    // 28.
    accumulator = accumulator << 8 | bytes[i];
    for (bits += 8; bits >= 5; bits -= 5) groups.push_back(std::uint8_t(accumulator >> (bits - 5) & 31));
  }
  if (bits > 0) groups.push_back(std::uint8_t(accumulator << (5 - bits) & 31));
  return groups;
}

std::vector<std::uint8_t> FromFiveBitGroups(const std::vector<std::uint8_t>& groups) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (const std::uint8_t group : groups) {
    if (group > 31) Refuse("a Bech32 group has more than 5 bits");
    // At most 7 bits wait, plus 5 new ones: the mask keeps those 12. Groups 31 and 28 make 0x3FC,
    // which yields 0xFF and two zero padding bits.
    accumulator = (accumulator << 5 | group) & 0xFFF;
    for (bits += 5; bits >= 8; bits -= 8) bytes.push_back(std::uint8_t(accumulator >> (bits - 8)));
  }
  // Five or more bits left mean the last group added nothing to the bytes. Refusing that, and set
  // padding bits below, leaves one accepted group sequence for given bytes.
  if (bits >= 5) Refuse("a Bech32 string has a whole group of padding");
  if (accumulator & ((1u << bits) - 1)) Refuse("a Bech32 string's padding bits are not zero");
  return bytes;
}

}  // namespace quillock::age
