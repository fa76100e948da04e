/*
 * Builds one whole container in memory and returns it as bytes. PeerContainer gets a master key
 * from PeerMaster, derives a header key and a payload key from it, writes the 64-byte header and
 * its 32-byte MAC, then appends the sealed chunks in order. Every field is appended at the current
 * end, so the salt and nonce must be 16 bytes long or whatever follows them shifts.
 */
#pragma once
// The authenticated container written a second time, from the format's
// description alone, with Botan's Argon2id, HKDF, HMAC and GCM: when both
// writers give the same bytes, those bytes are the format and not merely
// what our code happens to produce.

#include <botan/argon2.h>
#include <botan/cipher_mode.h>
#include <botan/kdf.h>
#include <botan/mac.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quillock::aead::testing {

struct PeerInput {
  std::string password;
  std::uint32_t memoryKiB;
  std::uint32_t passes;
  std::vector<std::uint8_t> salt;   // 16 bytes
  unsigned chunkLog2;
  std::vector<std::uint8_t> nonce;  // 16 bytes
  std::vector<std::uint8_t> plain;
};

inline std::vector<std::uint8_t> PeerMaster(const std::string& password, const std::vector<std::uint8_t>& salt,
                                            std::uint32_t memoryKiB, std::uint32_t passes) {
  std::vector<std::uint8_t> master(32);
  const std::uint8_t argon2id = 2;
  Botan::argon2(master.data(), master.size(), password.data(), password.size(), salt.data(), salt.size(),
                nullptr, 0, nullptr, 0, argon2id, 1, memoryKiB, passes);
  return master;
}

inline std::vector<std::uint8_t> PeerContainer(const PeerInput& in) {
  const auto master = PeerMaster(in.password, in.salt, in.memoryKiB, in.passes);
  const auto hkdf = Botan::KDF::create_or_throw("HKDF(SHA-256)");
  const std::string headerInfo = "quillock header v1", payloadInfo = "quillock payload v1";
  // No HKDF salt is passed here, so the header key depends on the master alone, while the payload
  // key below also takes in the file nonce.
  const auto headerKey = hkdf->derive_key(32, master.data(), master.size(), nullptr, 0,
                                          reinterpret_cast<const std::uint8_t*>(headerInfo.data()),
                                          headerInfo.size());
  const auto payloadKey = hkdf->derive_key(32, master.data(), master.size(), in.nonce.data(), in.nonce.size(),
                                           reinterpret_cast<const std::uint8_t*>(payloadInfo.data()),
                                           payloadInfo.size());

  std::vector<std::uint8_t> out = {'#', '#', '$', 'Q', 'A', 1, 1};
  // Little-endian: 8192 KiB is 0x2000 and is stored as 00 20 00 00.
  for (std::uint32_t value : {in.memoryKiB, in.passes})
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
  out.push_back(1);  // lanes
  out.insert(out.end(), in.salt.begin(), in.salt.end());
  out.push_back(1);  // AES-256-GCM
  out.push_back(std::uint8_t(in.chunkLog2));
  out.insert(out.end(), in.nonce.begin(), in.nonce.end());
  // The fields so far fill bytes 0 to 49; bytes 50 to 63 are reserved and stay zero. The MAC
  // covers all 64.
  out.resize(64, 0);
  const auto hmac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-256)");
  hmac->set_key(headerKey);
  hmac->update(out.data(), 64);
  const auto mac = hmac->final();
  out.insert(out.end(), mac.begin(), mac.end());

  const auto gcm = Botan::Cipher_Mode::create_or_throw("AES-256/GCM", Botan::ENCRYPTION);
  gcm->set_key(payloadKey);
  const std::size_t chunk = std::size_t(1) << in.chunkLog2;
  std::size_t offset = 0;
  // The loop tests for the end after sealing, so an empty plaintext still gives one chunk, a bare
  // tag. With 4096 bytes and chunkLog2 12 the first chunk is already the last, and no empty one
  // follows.
  for (std::uint64_t index = 0;; ++index) {
    const std::size_t size = std::min(chunk, in.plain.size() - offset);
    const bool last = offset + size == in.plain.size();
    std::uint8_t nonce[12] = {};
    // The index goes big-endian into bytes 3 to 10 and the last-chunk flag into byte 11, which
    // ties a chunk to its place and to the end of the run.
    for (int i = 0; i < 8; ++i) nonce[10 - i] = std::uint8_t(index >> (8 * i));
    nonce[11] = last ? 1 : 0;
    Botan::secure_vector<std::uint8_t> sealed(in.plain.begin() + offset, in.plain.begin() + offset + size);
    gcm->start(nonce, sizeof nonce);
    gcm->finish(sealed);  // ciphertext, then the 16-byte tag
    out.insert(out.end(), sealed.begin(), sealed.end());
    offset += size;
    if (last) break;
  }
  return out;
}

}  // namespace quillock::aead::testing
