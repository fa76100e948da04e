// The keys: one Argon2id run counted per derivation, the file keys that
// follow from the master and the nonce, and key memory that copies whole.

#include <gtest/gtest.h>

#include <cstring>

#include "aead/sealed_format.h"
#include "aead_test_support.h"

namespace quillock::aead::testing {
namespace {

// Compares the key bytes themselves; the length is taken from the first key, as both have the same
// fixed size.
bool SameKey(const SecretKey& a, const SecretKey& b) { return std::memcmp(a.data(), b.data(), a.size()) == 0; }

// The counter runs on across tests, so the difference is what counts. Deriving file keys, sealing
// a header and checking it must add nothing to the two Argon2id runs.
TEST(Keys, EveryDerivationIsCountedAndNothingElse) {
  const Header header = FixedHeader(12);
  const std::uint64_t before = DerivationCount();
  const SecretKey first = DeriveMaster(kPassword, header.salt, kCheapest);
  const SecretKey second = DeriveMaster(kPassword, header.salt, kCheapest);
  const FileKeys keys = DeriveFileKeys(first, header.nonce);
  HeaderBytes sealed = SealHeader(header, keys.header);
  EXPECT_TRUE(HeaderAuthentic(sealed, keys.header));
  EXPECT_EQ(DerivationCount() - before, 2u);
  EXPECT_TRUE(SameKey(first, second));
}

TEST(Keys, HeaderKeyIgnoresTheNonceAndPayloadKeyFollowsIt) {
  const Header header = FixedHeader(12);
  const SecretKey master = DeriveMaster(kPassword, header.salt, kCheapest);
  FileNonce otherNonce = header.nonce;
  // A single changed bit in the last nonce byte has to be enough to change the payload key.
  otherNonce[15] ^= 1;
  const FileKeys keys = DeriveFileKeys(master, header.nonce);
  const FileKeys otherKeys = DeriveFileKeys(master, otherNonce);
  EXPECT_TRUE(SameKey(keys.header, otherKeys.header));
  EXPECT_FALSE(SameKey(keys.payload, otherKeys.payload));
  // Both keys come from one master, and the different HKDF inputs must keep them apart.
  EXPECT_FALSE(SameKey(keys.header, keys.payload));
}

TEST(Keys, SaltAndPasswordBothChangeTheMaster) {
  const Header header = FixedHeader(12);
  Salt otherSalt = header.salt;
  otherSalt[0] ^= 1;
  const SecretKey master = DeriveMaster(kPassword, header.salt, kCheapest);
  EXPECT_FALSE(SameKey(master, DeriveMaster(kPassword, otherSalt, kCheapest)));
  // An empty password is accepted as input and gives a master of its own.
  EXPECT_FALSE(SameKey(master, DeriveMaster("", header.salt, kCheapest)));
}

TEST(Keys, CopiesAreIndependentAndRandomValuesDiffer) {
  SecretKey key;
  key.data()[0] = 7;
  SecretKey copy(key);
  SecretKey assigned;
  assigned = key;
  // Changing the source after both copies were made would show through if either shared its
  // memory.
  key.data()[0] = 8;
  EXPECT_EQ(copy.data()[0], 7);
  EXPECT_EQ(assigned.data()[0], 7);
  // Two random 16-byte values are equal with a chance of 1 in 2^128, so a failure here means the
  // generator repeats itself.
  EXPECT_NE(RandomSalt(), RandomSalt());
  EXPECT_NE(RandomNonce(), RandomNonce());
}

}  // namespace
}  // namespace quillock::aead::testing
