/*
 * Runs the same chaining-mode checks over three block ciphers with 8-byte or 16-byte blocks. Each
 * test takes an entry of kModeCiphers, SetUp stores it in current, and Keyed builds ciphers from
 * it with one fixed key. Ciphers from Keyed with the same vector therefore start in the same
 * state, so one can encipher while another deciphers or serves as reference. Expected values are
 * mostly rebuilt from single-block encryption and the chaining value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "crypto/blowfish.h"
#include "crypto/cast256.h"
#include "crypto/errors.h"
#include "crypto/rijndael.h"
#include "test_hex.h"

namespace quillock {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The factor 29 is odd, so the bytes go through all 256 values before repeating. Different seeds
// keep a vector and a plaintext of the same length from being equal.
Bytes Pattern(std::size_t n, int seed = 1) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i * 29 + seed);
  return b;
}

// The ciphers that run CBC in their own code, and one of each block size
// that runs every mode through the shared one.
struct ModeCipher {
  const char* name;
  int blockBytes;
  std::function<std::unique_ptr<BlockCipher>()> create;
};

const ModeCipher kModeCiphers[] = {
    {"Blowfish64", 8, [] { return std::make_unique<Blowfish>(); }},
    {"Rijndael128", 16, [] { return std::make_unique<Rijndael>(); }},
    {"Cast256", 16, [] { return std::make_unique<Cast256>(); }},
};

// Set by SetUp before each test body. Keyed dereferences it, so it can be called only from within
// a Modes test.
const ModeCipher* current = nullptr;

// A null iv selects the cipher's default vector. BlockSize is in bits, hence the division by 8.
std::unique_ptr<BlockCipher> Keyed(int blockBytes, const std::uint8_t* iv = nullptr) {
  static const auto key = FromHex("0F1E2D3C4B5A69788796A5B4C3D2E1F0");
  std::unique_ptr<BlockCipher> cipher = current->create();
  EXPECT_EQ(cipher->BlockSize() / 8, blockBytes);
  cipher->SetupKey(key.data(), 128, iv);
  return cipher;
}

// The block is taken by value, so enciphering it in place leaves the caller's bytes alone.
Bytes EncryptBlock(BlockCipher& cipher, Bytes block) {
  cipher.EncipherBlock(block.data(), block.data());
  return block;
}

// The result has the length of a; b must be at least as long.
Bytes Xor(const Bytes& a, const Bytes& b) {
  Bytes out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] ^ b[i];
  return out;
}

Bytes ChainValue(BlockCipher& cipher, int blockBytes) {
  Bytes cv(static_cast<std::size_t>(blockBytes), 0);
  cipher.GetChainValue(cv.data());
  return cv;
}

class Modes : public ::testing::TestWithParam<const ModeCipher*> {
 protected:
  void SetUp() override { current = GetParam(); }
};

TEST_P(Modes, DefaultVectorIsTheEncryptedZeroBlock) {
  const int b = GetParam()->blockBytes;
  auto cipher = Keyed(b);
  // The two arguments may be evaluated in either order, so the check counts on EncipherBlock
  // leaving the chaining value alone.
  EXPECT_EQ(ChainValue(*cipher, b), EncryptBlock(*cipher, Bytes(std::size_t(b), 0)));
}

TEST_P(Modes, GivenVectorStartsTheChainAndRestartReturnsToIt) {
  const int b = GetParam()->blockBytes;
  const Bytes iv = Pattern(std::size_t(b), 7);
  auto cipher = Keyed(b, iv.data());
  const Bytes plain = Pattern(std::size_t(b), 3);
  Bytes out(plain.size());
  cipher->EncipherCBC(plain.data(), out.data(), out.size());
  // In CBC the chaining value after a whole block is that ciphertext block.
  EXPECT_EQ(ChainValue(*cipher, b), out);
  EXPECT_EQ(out, EncryptBlock(*cipher, Xor(plain, iv)));
  cipher->RestartChain();
  EXPECT_EQ(ChainValue(*cipher, b), iv);
}

TEST_P(Modes, CBCKeepsTheLengthAndFinishesWithTheEncryptedChain) {
  const int b = GetParam()->blockBytes;
  // The lengths cover less than one block, whole blocks with a tail, and a long run with a tail.
  // With 8-byte blocks the second is 20 bytes, two blocks and 4 over; 8195 leaves 3 bytes over for
  // either block size.
  for (std::size_t n : {std::size_t(5), std::size_t(b) * 2 + 4, std::size_t(8192 + 3)}) {
    const Bytes plain = Pattern(n);
    auto enc = Keyed(b);
    Bytes cipherText(n);
    enc->EncipherCBC(plain.data(), cipherText.data(), n);
    auto dec = Keyed(b);
    Bytes back(n);
    dec->DecipherCBC(cipherText.data(), back.data(), n);
    EXPECT_EQ(back, plain) << n;
    if (n < std::size_t(b)) {
      // Less than a block: in xor the first bytes of E(InitialVector).
      auto ref = Keyed(b);
      // A fresh cipher still holds its initial vector as chaining value, so encrypting that gives
      // the bytes the short input is xored with.
      const Bytes stream = EncryptBlock(*ref, ChainValue(*ref, b));
      EXPECT_EQ(cipherText, Xor(plain, Bytes(stream.begin(), stream.begin() + long(n))));
    }
  }
}

TEST_P(Modes, EveryModeInPlaceEqualsOutOfPlaceAndInverts) {
  const int b = GetParam()->blockBytes;
  using Op = void (BlockCipher::*)(const void*, void*, std::size_t);
  struct Mode { const char* name; Op enc, dec; };
  const Mode modes[] = {
      {"CBC", &BlockCipher::EncipherCBC, &BlockCipher::DecipherCBC},
      {"CFB8", &BlockCipher::EncipherCFB8, &BlockCipher::DecipherCFB8},
      {"CFBBlock", &BlockCipher::EncipherCFBBlock, &BlockCipher::DecipherCFBBlock},
      {"OFB", &BlockCipher::EncipherOFB, &BlockCipher::DecipherOFB},
      {"CTR", &BlockCipher::EncipherCTR, &BlockCipher::DecipherCTR},
  };
  for (const auto& mode : modes) {
    // Zero bytes must be accepted, even though data() of an empty vector may be null. 3000 bytes
    // are exactly 375 blocks of 8, but 187 blocks of 16 with 8 bytes over.
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(b), std::size_t(3000), std::size_t(8192)}) {
      SCOPED_TRACE(std::string(mode.name) + " " + std::to_string(n));
      const Bytes plain = Pattern(n);
      auto a = Keyed(b), c = Keyed(b);
      Bytes out(n), inPlace = plain;
      ((*a).*mode.enc)(plain.data(), out.data(), n);
      ((*c).*mode.enc)(inPlace.data(), inPlace.data(), n);
      EXPECT_EQ(out, inPlace);
      // Deciphering needs a fresh cipher, because enciphering has moved the chains of a and c.
      auto d = Keyed(b);
      ((*d).*mode.dec)(inPlace.data(), inPlace.data(), n);
      EXPECT_EQ(inPlace, plain);
    }
  }
}

TEST_P(Modes, ConsecutiveCallsEqualOneCallOverTheWhole) {
  const int b = GetParam()->blockBytes;
  for (auto mode : {Chaining::Cbc, Chaining::Cfb8, Chaining::CfbBlock, Chaining::Ofb, Chaining::Ctr}) {
    const Bytes plain = Pattern(std::size_t(b) * 2 + 5);
    auto whole = Keyed(b), parts = Keyed(b);
    // EncipherBuffer picks the mode from CipherMode, so both ciphers must be set alike before the
    // first call.
    whole->CipherMode = parts->CipherMode = mode;
    Bytes one(plain.size()), two(plain.size());
    whole->EncipherBuffer(plain.data(), one.data(), one.size());
    // The split falls on a block edge, which leaves the odd tail to the last call. With 8-byte
    // blocks the 21 bytes go as 8 and then 13.
    parts->EncipherBuffer(plain.data(), two.data(), std::size_t(b));
    parts->EncipherBuffer(plain.data() + b, two.data() + b, plain.size() - std::size_t(b));
    EXPECT_EQ(one, two) << static_cast<int>(mode);
  }
}

// The counter is big-endian and moves on by one per block. Ending in 00 FF it becomes 01 00, which
// shows the carry into the next byte; all FF bytes wrap to all zeros.
TEST_P(Modes, CounterCarriesAndWraps) {
  const int b = GetParam()->blockBytes;
  Bytes iv(std::size_t(b), 0);
  iv[std::size_t(b) - 2] = 0x00;
  iv[std::size_t(b) - 1] = 0xFF;
  auto cipher = Keyed(b, iv.data());
  Bytes block(std::size_t(b), 0);
  // Only the counter left behind is checked, so the data in block does not matter.
  cipher->EncipherCTR(block.data(), block.data(), block.size());
  Bytes expected(std::size_t(b), 0);
  expected[std::size_t(b) - 2] = 0x01;
  EXPECT_EQ(ChainValue(*cipher, b), expected);
  const Bytes allOnes(std::size_t(b), 0xFF);
  cipher->SetChainValue(allOnes.data());
  cipher->EncipherCTR(block.data(), block.data(), block.size());
  EXPECT_EQ(ChainValue(*cipher, b), Bytes(std::size_t(b), 0));
}

TEST_P(Modes, OutputFeedbackTwiceRestores) {
  const int b = GetParam()->blockBytes;
  const Bytes plain = Pattern(100);
  auto cipher = Keyed(b);
  Bytes data = plain;
  cipher->EncipherOFB(data.data(), data.data(), data.size());
  // Guards against a cipher that leaves the data as it was, which would also pass the final
  // comparison.
  EXPECT_NE(data, plain);
  // The OFB key stream depends only on the key and the starting vector. Going back to that vector
  // makes the second pass xor the same stream again and cancel the first.
  cipher->RestartChain();
  cipher->EncipherOFB(data.data(), data.data(), data.size());
  EXPECT_EQ(data, plain);
}

TEST_P(Modes, WipedCipherRefusesEveryChainOperation) {
  const int b = GetParam()->blockBytes;
  auto cipher = Keyed(b);
  cipher->Wipe();
  std::uint8_t buffer[32] = {};
  // The zero-length CBC call must throw as well, so the check for a key has to come before any
  // early return for empty input.
  const std::vector<std::function<void()>> operations = {
      [&] { cipher->RestartChain(); },
      [&] { cipher->GetChainValue(buffer); },
      [&] { cipher->SetChainValue(buffer); },
      [&] { cipher->EncipherCBC(buffer, buffer, 0); },
      [&] { cipher->DecipherCTR(buffer, buffer, 16); },
      [&] { cipher->EncipherBuffer(buffer, buffer, 16); },
  };
  for (const auto& operation : operations) EXPECT_THROW(operation(), BlockCipherError);
  const auto& iv = b == 8 ? Bytes(static_cast<Blowfish&>(*cipher).InitialVector().begin(),
                                  static_cast<Blowfish&>(*cipher).InitialVector().end())
                          : Bytes(static_cast<Rijndael&>(*cipher).InitialVector().begin(),
                                  static_cast<Rijndael&>(*cipher).InitialVector().end());
  EXPECT_EQ(iv, Bytes(std::size_t(b), 0xFF));
}

// The parameters point into the static table, which outlives the tests. The entry's name becomes
// part of the test name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ciphers, Modes,
                         ::testing::Values(&kModeCiphers[0], &kModeCiphers[1], &kModeCiphers[2]),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace quillock
