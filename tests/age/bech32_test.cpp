// Bech32 on its own: BIP 173's valid strings, the ways a string can be
// wrong, and the 8-to-5-bit conversion keys go through.

#include <gtest/gtest.h>

#include <string>

#include "age/bech32.h"
#include "age/error.h"

namespace quillock::age {
namespace {

// BIP 173's valid checksums, the 83-character prefix among them.
const char* const kValid[] = {
    "A12UEL5L",
    "a12uel5l",
    "an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1tt5tgs",
    "abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw",
    "11qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqc8247j",
    "split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w",
    "?1ezyfcl",
};

TEST(Bech32, ValidStringsDecodeAndEncodeBack) {
  for (const std::string text : kValid) {
    const Bech32 decoded = DecodeBech32(text);
    std::string lower = text;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(EncodeBech32(decoded.hrp, decoded.data), lower) << text;
  }
  EXPECT_EQ(DecodeBech32("A12UEL5L").hrp, "a");
}

struct Invalid {
  const char* text;
  const char* reasonPart;
};

const Invalid kInvalid[] = {
    {"a12uel5m", "checksum does not match"},         // one character changed
    {"a12ueL5l", "mixes upper and lower case"},
    {"a12uel5", "checksum is too short"},
    {"qpzry9x8gf2tvdw0", "no separator"},
    {"1qzzfhee", "1 to 83 characters"},              // empty prefix
    {"split1checkupstagehandshakeupstreamerranterredcaperred2y9e3b", "outside its alphabet"},  // 'b'
    {"split1cheo2y9e3w", "outside its alphabet"},      // 'o'
    {"a\x7f" "1qqqqqq", "printable"},
    {"an84characterslonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1569pvx",
     "1 to 83 characters"},
};

TEST(Bech32, InvalidStringsAreRefusedForTheirReason) {
  for (const Invalid& invalid : kInvalid) {
    try {
      DecodeBech32(invalid.text);
      ADD_FAILURE() << invalid.text << " decoded";
    } catch (const Error& error) {
      EXPECT_NE(std::string(error.what()).find(invalid.reasonPart), std::string::npos)
          << invalid.text << ": " << error.what();
    }
  }
}

TEST(Bech32, BytesRoundTripThroughFiveBitGroups) {
  for (std::size_t size = 0; size <= 33; ++size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(0xA5 ^ (i * 37));
    const std::vector<std::uint8_t> groups = ToFiveBitGroups(bytes.data(), bytes.size());
    EXPECT_EQ(groups.size(), (size * 8 + 4) / 5);
    EXPECT_EQ(FromFiveBitGroups(groups), bytes) << size;
  }
}

TEST(Bech32, PaddingMustBeShortAndZero) {
  // One byte is two groups with 2 bits of padding.
  EXPECT_EQ(FromFiveBitGroups({0x1F, 0x1C}), std::vector<std::uint8_t>{0xFF});
  EXPECT_THROW(FromFiveBitGroups({0x1F, 0x1D}), Error);        // a padding bit set
  EXPECT_THROW(FromFiveBitGroups({0x1F, 0x1C, 0x00}), Error);  // a whole group of padding
  EXPECT_THROW(FromFiveBitGroups({0x20}), Error);              // not a 5-bit group
}

}  // namespace
}  // namespace quillock::age
