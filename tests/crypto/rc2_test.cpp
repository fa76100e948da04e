#include "crypto/rc2.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "block_cipher_checks.h"

namespace quillock {
namespace {

std::vector<std::uint8_t> LongKey() {
  std::vector<std::uint8_t> key(128);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(i * 37 + 11);
  return key;
}

// Known answers for the effective key length of 1024 bits. The last four
// keys are those of the RFC 2268 examples, whose published answers use
// shorter effective lengths and so differ from these (for the 16-byte key at
// 128 effective bits the RFC gives 2269552AB0F85CA6).
TEST(Rc2, KnownAnswersBothWaysInAndOutOfPlace) {
  struct Case { std::string key, plain, cipher; };
  const Case cases[] = {
      {"000102030405060708090A0B0C0D0E0F", "0000000000000000", "50DC0162BD757F31"},
      {"00000000000000000000000000000001", "0000000000000000", "21829C78A9F9C074"},
      {ToHex(LongKey()), "0123456789ABCDEF", "0ABF046B0BE981A4"},  // no key extension
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7259018EC557B357"},
      {"88", "0000000000000000", "F66C6DC4822A87BA"},
      {"88BCA90E90875A7F0F79C384627BAFB2", "0000000000000000", "DB66015B97954A43"},
      {"88BCA90E90875A7F0F79C384627BAFB216F80A6F85920584C42FCEB0BE255DAF1E", "0000000000000000",
       "6C63351723F22763"},
  };
  Rc2 cipher;
  for (const auto& c : cases) {
    const auto key = FromHex(c.key);
    SCOPED_TRACE(testing::Message() << key.size() << "-byte key");
    cipher.SetupKey(key.data(), std::uint32_t(key.size() * 8), nullptr);
    ExpectKnownAnswer(cipher, c.plain.c_str(), c.cipher.c_str());
  }
  EXPECT_TRUE(Rc2::RunSelfCheck());
}

TEST(Rc2, KeySizeLimits) {
  struct Case { std::uint32_t bits; bool accepted; };
  const Case cases[] = {{0, false}, {4, true}, {10, false}, {128, true},
                        {1024, true}, {1028, false}, {1032, false}};
  const auto key = LongKey();
  std::vector<std::uint8_t> longer = key;
  longer.push_back(0x5A);
  for (const auto& c : cases) ExpectKeySizeAccepted<Rc2>(longer.data(), c.bits, c.accepted);
}

// Only whole key bytes count, but there is always at least one.
TEST(Rc2, PartialKeyBytes) {
  const auto key = FromHex("88BC");
  const auto plain = FromHex("0000000000000000");
  Rc2 cipher;
  const std::string oneByte = EncipherHex(cipher, key, 8, plain);
  EXPECT_EQ(oneByte, "F66C6DC4822A87BA");
  EXPECT_EQ(EncipherHex(cipher, key, 4, plain), oneByte);
  EXPECT_EQ(EncipherHex(cipher, key, 12, plain), oneByte);
  EXPECT_NE(EncipherHex(cipher, key, 16, plain), oneByte);
}

TEST(Rc2, ManyBlocksAtOnceMatchOneAtATime) {
  const auto key = FromHex("000102030405060708090A0B0C0D0E0F");
  Rc2 cipher;
  cipher.SetupKey(key.data(), 128, nullptr);
  std::vector<std::uint8_t> plain(8 * 11);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = std::uint8_t(i * 29 + 7);
  ExpectBlocksMatchSingleBlocks(cipher, plain);
}

TEST(Rc2, WipedCipherRefusesBlocks) {
  Rc2 cipher;
  ExpectFreshAndWipedRefuse(cipher, FromHex("000102030405060708090A0B0C0D0E0F"), 128);
}

}  // namespace
}  // namespace quillock
