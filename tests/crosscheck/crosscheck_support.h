#pragma once
// Helpers for holding our block ciphers to peer libraries: the peer is seen
// only through a function that turns one block into another, so the same
// check serves every peer and cipher.

#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <cryptopp/cryptlib.h>
#include <cryptopp/modes.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../crypto/test_hex.h"
#include "../crypto/test_random.h"
#include "crypto/blockcipher.h"

namespace quillock {

// One block through a peer: `in` to `out`, the block size of the cipher it
// is compared with.
using PeerBlock = std::function<void(const std::uint8_t* in, std::uint8_t* out)>;

inline PeerBlock CryptoPeer(const CryptoPP::BlockTransformation& peer) {
  return [&peer](const std::uint8_t* in, std::uint8_t* out) { peer.ProcessBlock(in, out); };
}

inline PeerBlock BotanEncipher(const Botan::BlockCipher& peer) {
  return [&peer](const std::uint8_t* in, std::uint8_t* out) { peer.encrypt(in, out); };
}

inline PeerBlock BotanDecipher(const Botan::BlockCipher& peer) {
  return [&peer](const std::uint8_t* in, std::uint8_t* out) { peer.decrypt(in, out); };
}

// One block both ways through ours and the peer.
inline testing::AssertionResult BlockAgreesWithPeer(BlockCipher& ours, const PeerBlock& peerEncipher,
                                                    const PeerBlock& peerDecipher,
                                                    const std::uint8_t* block) {
  const std::size_t size = std::size_t(ours.BlockSize() / 8);
  std::uint8_t mine[16], theirs[16];
  ours.EncipherBlock(block, mine);
  peerEncipher(block, theirs);
  if (ToHex(mine, size) != ToHex(theirs, size))
    return testing::AssertionFailure() << "encipher: ours " << ToHex(mine, size) << ", peer "
                                       << ToHex(theirs, size);
  ours.DecipherBlock(block, mine);
  peerDecipher(block, theirs);
  if (ToHex(mine, size) != ToHex(theirs, size))
    return testing::AssertionFailure() << "decipher: ours " << ToHex(mine, size) << ", peer "
                                       << ToHex(theirs, size);
  return testing::AssertionSuccess();
}

// Eight random blocks both ways through ours (keyed by the caller) and the
// cipher's Crypto++ and Botan forms, each peer keyed with the key it takes.
template <class CryptoCipher>
void ExpectRandomBlocksAgreeWithPeers(BlockCipher& ours, const Bytes& cryptoKey,
                                      const std::string& botanName, const Bytes& botanKey,
                                      std::mt19937& rng) {
  const typename CryptoCipher::Encryption cppEnc(cryptoKey.data(), cryptoKey.size());
  const typename CryptoCipher::Decryption cppDec(cryptoKey.data(), cryptoKey.size());
  auto botan = Botan::BlockCipher::create_or_throw(botanName);
  botan->set_key(botanKey.data(), botanKey.size());
  for (int trial = 0; trial < 8; ++trial) {
    const Bytes in = RandomBytes(rng, std::size_t(ours.BlockSize() / 8));
    EXPECT_TRUE(BlockAgreesWithPeer(ours, CryptoPeer(cppEnc), CryptoPeer(cppDec), in.data()))
        << "Crypto++";
    EXPECT_TRUE(BlockAgreesWithPeer(ours, BotanEncipher(*botan), BotanDecipher(*botan), in.data()))
        << "Botan";
  }
}

// Our CBC, with no vector given, starts from E_k(0); `peerCipher` is the
// peer's CBC of `plain` from that vector. Ours must give the same bytes and
// read the peer's back, each run from the start of the chain.
inline void ExpectCbcMatchesPeer(BlockCipher& ours, const Bytes& plain, const Bytes& peerCipher) {
  ours.CipherMode = Chaining::Cbc;
  ours.RestartChain();
  Bytes ourCipher(plain.size());
  ours.EncipherBuffer(plain.data(), ourCipher.data(), plain.size());
  EXPECT_EQ(ToHex(ourCipher), ToHex(peerCipher)) << "enciphering";
  ours.RestartChain();
  Bytes back = peerCipher;
  ours.DecipherBuffer(back.data(), back.data(), back.size());
  EXPECT_EQ(ToHex(back), ToHex(plain)) << "deciphering the peer's";
}

// A Crypto++ cipher's CBC of `plain` (whole blocks) from E_k(0), the vector
// our CBC takes when none is given; the vector is made by the peer too.
template <class PeerCipher>
Bytes CryptoCbcFromEncryptedZero(const Bytes& key, const Bytes& plain) {
  Bytes iv(PeerCipher::BLOCKSIZE, 0);
  typename PeerCipher::Encryption(key.data(), key.size()).ProcessBlock(iv.data());
  Bytes out(plain.size());
  typename CryptoPP::CBC_Mode<PeerCipher>::Encryption cbc(key.data(), key.size(), iv.data());
  cbc.ProcessData(out.data(), plain.data(), plain.size());
  return out;
}

// The same through Botan, for the block cipher Botan calls `name`.
inline Bytes BotanCbcFromEncryptedZero(const std::string& name, const Bytes& key, const Bytes& plain) {
  auto block = Botan::BlockCipher::create_or_throw(name);
  block->set_key(key.data(), key.size());
  Bytes iv(block->block_size(), 0);
  block->encrypt(iv.data());
  auto cbc = Botan::Cipher_Mode::create_or_throw(name + "/CBC/NoPadding", Botan::ENCRYPTION);
  cbc->set_key(key.data(), key.size());
  cbc->start(iv.data(), iv.size());
  Bytes out = plain;
  cbc->process(out.data(), out.size());
  return out;
}

}  // namespace quillock
