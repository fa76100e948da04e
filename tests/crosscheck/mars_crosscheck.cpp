// MARS against Crypto++. Crypto++ implements the later MARS key schedule (15
// words, four stirring rounds per ten key words, a different rule for fixing
// the multiplication keys), so no raw key gives the same ciphertext in both.
// What the two share is the S-box and the block transform over the 40
// expanded words. So the peer's schedule is bypassed: it is handed our
// expanded key, and everything from the S-box to CBC chaining must agree.
// Our own schedule is held to known answers in the unit tests instead.

#include <gtest/gtest.h>

#include <cryptopp/mars.h>
#include <cryptopp/modes.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "crypto/mars.h"
#include "internal/mars_tables.h"  // the library's own table, reached on purpose
#include "crosscheck_support.h"

namespace quillock {
namespace {

// The peer's cipher objects with their expanded-key words made writable.
template <class Direction>
class PeerMars : public Direction {
 public:
  explicit PeerMars(const std::uint32_t (&expanded)[40]) {
    const CryptoPP::byte dummy[16] = {};
    this->SetKey(dummy, sizeof dummy);  // sizes the cipher; the words are replaced next
    std::copy(expanded, expanded + 40, this->m_k.begin());
  }
  static const CryptoPP::word32* SBox() { return Direction::Sbox; }
};
using PeerEncryption = PeerMars<CryptoPP::MARS::Encryption>;
using PeerDecryption = PeerMars<CryptoPP::MARS::Decryption>;

TEST(MarsCrosscheck, SameSBox) {
  EXPECT_TRUE(std::equal(kMarsSBox, kMarsSBox + 512, PeerEncryption::SBox()));
}

TEST(MarsCrosscheck, SingleBlocksAgreeUnderTheSameExpandedKey) {
  std::mt19937 rng(1385);
  for (std::uint32_t bits : {128u, 192u, 256u, 32u, 160u, 448u, 1248u}) {
    SCOPED_TRACE(bits);
    for (int n = 0; n < 40; ++n) {
      const auto key = RandomBytes(rng, bits / 8);
      std::uint32_t expanded[40];
      MarsExpandKey(key.data(), bits, expanded);
      PeerEncryption peerEnc(expanded);
      PeerDecryption peerDec(expanded);
      Mars ours;
      ours.SetupKey(key.data(), bits, nullptr);

      const auto block = RandomBytes(rng, 16);
      ASSERT_TRUE(BlockAgreesWithPeer(ours, CryptoPeer(peerEnc), CryptoPeer(peerDec), block.data()));
    }
  }
}

// A few KiB in CBC: our default initial vector is E_k(zero block), which the
// peer is given explicitly; deciphering runs our multi-block path.
TEST(MarsCrosscheck, CbcBufferAgrees) {
  std::mt19937 rng(1503);
  for (int n = 0; n < 8; ++n) {
    const auto key = RandomBytes(rng, 16);
    const auto plain = RandomBytes(rng, 4096 + 16 * n);
    std::uint32_t expanded[40];
    MarsExpandKey(key.data(), 128, expanded);
    PeerEncryption peerEnc(expanded);
    PeerDecryption peerDec(expanded);
    std::uint8_t iv[16] = {};
    peerEnc.ProcessBlock(iv);

    std::vector<std::uint8_t> theirs(plain.size());
    CryptoPP::CBC_Mode_ExternalCipher::Encryption cbcEnc(peerEnc, iv);
    cbcEnc.ProcessData(theirs.data(), plain.data(), plain.size());

    Mars ours;
    ours.SetupKey(key.data(), 128, nullptr);
    ExpectCbcMatchesPeer(ours, plain, theirs);

    std::vector<std::uint8_t> back(plain.size());
    CryptoPP::CBC_Mode_ExternalCipher::Decryption cbcDec(peerDec, iv);
    cbcDec.ProcessData(back.data(), theirs.data(), theirs.size());
    ASSERT_EQ(back, plain);
  }
}

}  // namespace
}  // namespace quillock
