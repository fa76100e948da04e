/*
 * Exercises what the ciphers have in common, using concrete ones as examples: Blowfish for most
 * rules, Ice where a short maximum key size matters, and Rc4 for streams. The tests follow a key
 * from raw bytes or hashed text into a cipher, check that a failure on the way leaves it
 * uninitialized, and then look at how streams are cut into chunks and how text is encoded.
 * Expected results come from doing the same steps by hand or from literal values.
 */
#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "crypto/blowfish.h"
#include "crypto/errors.h"
#include "crypto/ice.h"
#include "crypto/md5.h"
#include "crypto/rc4.h"
#include "crypto/rijndael.h"
#include "test_hex.h"

namespace quillock {
namespace {

TEST(CipherBase, KeySizeRules) {
  struct Case { std::uint32_t bits; bool accepted; };
  // A size must be a nonzero multiple of 4 bits and at most the maximum: 130 fails the first rule,
  // 452 only the second.
  const Case cases[] = {{0, false}, {12, true}, {128, true}, {130, false}, {448, true}, {452, false}, {4096, false}};
  // 512 bytes cover 4096 bits, the largest size tried.
  const std::vector<std::uint8_t> key(512, 0x11);
  for (const auto& c : cases) {
    // A new cipher for each case, so that Initialized() cannot be left over from a key accepted
    // earlier.
    Blowfish cipher;
    if (c.accepted) {
      EXPECT_NO_THROW(cipher.SetupKey(key.data(), c.bits, nullptr)) << c.bits;
      EXPECT_TRUE(cipher.Initialized());
    } else {
      try {
        cipher.SetupKey(key.data(), c.bits, nullptr);
        ADD_FAILURE() << c.bits << " bits accepted";
      } catch (const CipherError& e) {
        EXPECT_STREQ(e.what(), "Invalid key size");
      }
      EXPECT_FALSE(cipher.Initialized()) << c.bits;
    }
  }
}

TEST(CipherBase, ClassValuesWithoutAnInstance) {
  const CipherClass& blowfish = CipherClassOf<Blowfish>();
  EXPECT_EQ(blowfish.Id, 5);
  EXPECT_EQ(blowfish.Algorithm, "Blowfish");
  EXPECT_EQ(blowfish.MaxKeySize, 448);
  EXPECT_EQ(blowfish.BlockSize, 64);
  EXPECT_TRUE(blowfish.RunSelfCheck());
  auto instance = blowfish.Create();
  EXPECT_EQ(instance->MaxKeySize(), 448);
  EXPECT_FALSE(instance->Initialized());
  // Rc4 is a stream cipher and has no block size; -1 marks that.
  EXPECT_EQ(CipherClassOf<Rc4>().BlockSize, -1);
}

TEST(CipherBase, KeyFromTextIsTheWholeDigestUpToMaxKeySize) {
  std::uint8_t digest[16];
  Md5 md5;
  md5.BeginDigest();
  md5.AddText("password");
  md5.FinishDigest(digest);
  Blowfish fromText, fromDigest;
  // The 128-bit digest is below Blowfish's 448-bit maximum, so all 16 bytes become the key.
  fromText.SetupKeyFromText("password", Md5::Class_());
  fromDigest.SetupKey(digest, 128, nullptr);
  std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8}, a[8], b[8];
  fromText.EncipherBlock(block, a);
  fromDigest.EncipherBlock(block, b);
  EXPECT_EQ(ToHex(a, 8), ToHex(b, 8));
}

TEST(CipherBase, IceTakesOnlyTheFirstEightDigestBytes) {
  std::uint8_t digest[16];
  Md5 md5;
  md5.BeginDigest();
  md5.AddText("password");
  md5.FinishDigest(digest);
  Ice fromText, fromHalf;
  fromText.SetupKeyFromText("password", Md5::Class_());
  // Ice takes at most 64 bits, so the 128-bit digest is cut to its first 8 bytes rather than
  // refused.
  fromHalf.SetupKey(digest, 64, nullptr);
  std::uint8_t block[8] = {8, 7, 6, 5, 4, 3, 2, 1}, a[8], b[8];
  fromText.EncipherBlock(block, a);
  fromHalf.EncipherBlock(block, b);
  EXPECT_EQ(ToHex(a, 8), ToHex(b, 8));
}

// A hash that digests nothing: its FinishDigest raises the error a hash
// raises when used out of order.
class UnbegunHash final : public Hash {
 public:
  void BeginDigest() override {}
  void FinishDigest(void*) override { throw HashError(kHashNotInitialized); }
  void Wipe() override {}
  void AddBytes(const void*, std::size_t) override {}
};

TEST(CipherBase, KeyFromTextReportsEachFailureWithItsOwnMessage) {
  struct Case {
    const char* what;
    HashClass hash;
    const char* message;
  };
  const Case cases[] = {
      // A hash class that cannot make an instance, as when memory runs out.
      {"no memory", {99, "Odd", 128, [] { return true; }, []() -> std::unique_ptr<Hash> { throw std::bad_alloc(); }},
       "Unable to allocate sufficient memory for hash digest"},
      // 130 bits is no multiple of 4: the cipher refuses the key size.
      {"key size refused", {98, "MD5-130", 130, [] { return true; }, []() -> std::unique_ptr<Hash> {
         // Md5 still yields 16 bytes; it is the 130 declared in the class record that reaches the
         // key size check, being below Blowfish's maximum and so not cut down.
         return std::make_unique<Md5>();
       }},
       "Invalid key size"},
      {"hash fails", {97, "Unbegun", 128, [] { return true; }, []() -> std::unique_ptr<Hash> {
         return std::make_unique<UnbegunHash>();
       }},
       "Hash not initialized"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Blowfish cipher;
    try {
      cipher.SetupKeyFromText("x", c.hash);
      ADD_FAILURE() << "no error raised";
    } catch (const std::exception& e) {
      // The cases end in different exception types, so their common base is caught and the message
      // tells them apart. The bad_alloc must arrive with the text for the hash digest, not its
      // own.
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_FALSE(cipher.Initialized());
  }
}

// A source that delivers fewer bytes than asked for, as a file shorter than the count does.
class CountingSink final : public ByteSink {
 public:
  // Reports every chunk as fully written and keeps only its size, so that writes can be counted
  // against progress events.
  std::size_t Write(const void*, std::size_t count) override {
    writes.push_back(count);
    return count;
  }
  std::vector<std::size_t> writes;
};

TEST(CipherBase, StreamChunksAndProgress) {
  struct Case { std::size_t available, count; std::vector<std::int64_t> events; std::uint64_t total; };
  // Chunks are 8192 bytes, and each event gives the running sum. With 19979 bytes available the
  // events are 8192, 16384 and, after a last chunk of 3595, 19979. An empty stream raises no
  // event.
  const Case cases[] = {
      {0, 0, {}, 0},
      {8192, 8192, {8192}, 8192},
      {8193, 8193, {8192, 8193}, 8193},
      {20000 - 21, 20000, {8192, 16384, 19979}, 19979},  // the decryption job's situation
      {16384 - 21, 16384, {8192, 16363}, 16363},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> data(c.available, 0x5A);
    MemorySource source(data.data(), data.size());
    CountingSink sink;
    Rc4 rc4;
    const std::uint8_t key[16] = {};
    rc4.SetupKey(key, 128, nullptr);
    std::vector<std::int64_t> events;
    rc4.OnProgress = [&](void* sender, std::int64_t done, std::int64_t total) {
      EXPECT_EQ(sender, nullptr);
      // The total is the count asked for, not what the source delivers, so a short source ends
      // with done below total: 19979 of 20000.
      EXPECT_EQ(total, std::int64_t(c.count));
      events.push_back(done);
    };
    EXPECT_EQ(rc4.EncipherStream(source, sink, c.count), c.total);
    EXPECT_EQ(events, c.events) << c.count;
    EXPECT_EQ(sink.writes.size(), c.events.size());
  }
}

TEST(CipherBase, TextHelpersUseBase64AndByteFeedback) {
  EXPECT_EQ(Base64Encode("Man"), "TWFu");
  // Three bytes fill four characters; two leave one '=' and a single byte leaves two.
  EXPECT_EQ(Base64Encode("Ma"), "TWE=");
  EXPECT_EQ(Base64Encode("M"), "TQ==");
  EXPECT_EQ(Base64Decode("TWFuTWE="), "ManMa");
  const std::uint8_t key[16] = {9};
  Blowfish a, b;
  a.SetupKey(key, 128, nullptr);
  b.SetupKey(key, 128, nullptr);
  // The text does not fill a whole number of 8-byte blocks, so the round trip includes a last
  // piece shorter than a block.
  const std::string secret = "a text of odd length, 37 characters!";
  const std::string encoded = a.EncipherText(secret);
  // A second cipher deciphers, which shows that the key and the encoded text are enough, without
  // any state from the first.
  EXPECT_EQ(b.DecipherText(encoded), secret);
  // Whatever the mode, the text helpers feed back byte by byte.
  Blowfish c;
  c.SetupKey(key, 128, nullptr);
  c.CipherMode = Chaining::Ctr;
  EXPECT_EQ(c.EncipherText(secret), encoded);
}

}  // namespace
}  // namespace quillock
