/*
 * Builds an age file from the inside out and takes one apart again, holding all of it in memory.
 * X25519Stanza or ScryptStanza wraps the file key into header text, HeaderAround adds the version
 * line and the MAC, Payload encrypts the chunks, and File joins the two halves. OpenX25519File
 * runs the same derivations in the reading direction. The file key given to a stanza must be the
 * one in the Choices passed to File, since the MAC key and the payload key are derived from that
 * one. Nothing random is drawn here, so equal inputs give equal files.
 */
#pragma once
// age files built and opened by the format's construction, step by step,
// with libsodium and OpenSSL called directly: independent of src/age, so
// that the layer is checked against the format's text rather than itself.

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillock::age::testing::step {

using Bytes = std::vector<std::uint8_t>;

// Throws instead of using a test assertion, so the functions here can return values and a failure
// at any depth ends the calling test with the name of the step.
inline void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("step by step: ") + what);
}

inline std::string Base64(const Bytes& bytes) {
  // The length libsodium gives includes a terminating NUL, which is popped below: 32 bytes ask for
  // 44 characters and leave 43.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
  text.pop_back();
  return text;
}

inline Bytes FromBase64(std::string_view text) {
  // Decoded bytes are fewer than their characters, so the text's length is room enough; the real
  // size is set afterwards.
  Bytes bytes(text.size());
  std::size_t size = 0;
  // With no characters to ignore and no end pointer, libsodium fails unless the whole text was
  // consumed, so trailing characters are refused too.
  Require(sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &size, nullptr,
                            sodium_base64_VARIANT_ORIGINAL_NO_PADDING) == 0,
          "base64");
  bytes.resize(size);
  return bytes;
}

// HKDF-SHA-256 through OpenSSL's EVP_PKEY interface (the layer uses EVP_KDF).
inline Bytes Hkdf(const Bytes& ikm, const Bytes& salt, std::string_view info) {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
  Bytes out(32);
  std::size_t size = out.size();
  // The chain stops at the first call that fails, and a null context skips them all. An empty salt
  // is not set: HKDF then uses a block of zeros, which is what the header key needs.
  const bool ok = context && EVP_PKEY_derive_init(context) > 0 &&
                  EVP_PKEY_CTX_set_hkdf_md(context, EVP_sha256()) > 0 &&
                  (salt.empty() || EVP_PKEY_CTX_set1_hkdf_salt(context, salt.data(), int(salt.size())) > 0) &&
                  EVP_PKEY_CTX_set1_hkdf_key(context, ikm.data(), int(ikm.size())) > 0 &&
                  EVP_PKEY_CTX_add1_hkdf_info(context, reinterpret_cast<const unsigned char*>(info.data()),
                                              int(info.size())) > 0 &&
                  EVP_PKEY_derive(context, out.data(), &size) > 0;
  // Freed before Require, which may throw; freeing a null context does nothing.
  EVP_PKEY_CTX_free(context);
  Require(ok && size == 32, "HKDF");
  return out;
}

inline Bytes Hmac(const Bytes& key, std::string_view data) {
  Bytes mac(32);
  unsigned size = 0;
  Require(HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
               data.size(), mac.data(), &size) != nullptr,
          "HMAC");
  return mac;
}

// The result is the ciphertext with its 16-byte tag behind it, with no additional data. An empty
// plaintext gives the tag alone.
inline Bytes ChaChaSeal(const Bytes& key, const std::array<std::uint8_t, 12>& nonce, const Bytes& plain) {
  Bytes sealed(plain.size() + 16);
  crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data(), nullptr, plain.data(), plain.size(), nullptr, 0, nullptr,
                                            nonce.data(), key.data());
  return sealed;
}

inline Bytes ChaChaOpen(const Bytes& key, const std::array<std::uint8_t, 12>& nonce, const std::uint8_t* sealed,
                        std::size_t size) {
  // Must come before the subtraction below, which would wrap around for a size under 16. Exactly
  // 16 is allowed and opens to nothing.
  Require(size >= 16, "a sealed piece shorter than its tag");
  Bytes plain(size - 16);
  Require(crypto_aead_chacha20poly1305_ietf_decrypt(plain.data(), nullptr, nullptr, sealed, size, nullptr, 0,
                                                    nonce.data(), key.data()) == 0,
          "a tag failed");
  return plain;
}

inline Bytes ScalarMult(const Bytes& scalar, const Bytes& point) {
  Bytes out(32);
  // libsodium reports failure when the result is all zeros, as it is for a share of low order, so
  // such a share throws here.
  Require(crypto_scalarmult_curve25519(out.data(), scalar.data(), point.data()) == 0, "X25519");
  return out;
}

inline Bytes ScalarMultBase(const Bytes& scalar) {
  Bytes out(32);
  crypto_scalarmult_curve25519_base(out.data(), scalar.data());
  return out;
}

// Takes the first part by value, so it can be extended and returned while the caller's copy stays
// as it was.
inline Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The body of a stanza in lines of 64 columns, the last shorter (maybe empty).
inline std::string BodyLines(const Bytes& body) {
  const std::string text = Base64(body);
  std::string lines;
  std::size_t at = 0;
  // Takes full lines only, so a text of exactly 64 characters (48 bytes) gives one full line and
  // then an empty one, which marks the end of the body. A wrapped file key, 43 characters, skips
  // the loop.
  for (; text.size() - at >= 64; at += 64) lines += text.substr(at, 64) + "\n";
  return lines + text.substr(at) + "\n";
}

inline std::array<std::uint8_t, 12> ChunkNonce(std::uint64_t index, bool last) {
  std::array<std::uint8_t, 12> nonce{};
  // The first 11 bytes are a big-endian counter, of which a 64-bit index fills bytes 3 to 10.
  // Index 258 puts 1 in byte 9 and 2 in byte 10.
  for (int i = 0; i < 8; ++i) nonce[10 - i] = std::uint8_t(index >> (8 * i));
  // The last byte is 1 for the final chunk and 0 before it, so a file cut at a chunk edge fails
  // its tag.
  nonce[11] = last;
  return nonce;
}

// What the sender picks: the file key, the payload nonce, and how the
// plaintext is cut (emptyLastChunk: a full last chunk followed by an empty
// one, which the format forbids).
struct Choices {
  Bytes fileKey = Bytes(16, 0x11);
  Bytes payloadNonce = Bytes(16, 0x22);
  // The plaintext has to be a non-zero multiple of 64 KiB for the chunk before the empty one to be
  // full.
  bool emptyLastChunk = false;
};

inline Bytes Payload(const Bytes& plain, const Choices& choices) {
  const Bytes key = Hkdf(choices.fileKey, choices.payloadNonce, "payload");
  Bytes out = choices.payloadNonce;
  const std::size_t chunk = 64 * 1024;
  // Rounds up: 65536 bytes make one chunk and 65537 make two. An empty plaintext still gets one
  // chunk, so there is a tag to check.
  std::size_t chunks = plain.empty() ? 1 : (plain.size() + chunk - 1) / chunk;
  if (choices.emptyLastChunk) ++chunks;
  for (std::size_t i = 0; i < chunks; ++i) {
    // The limit serves the extra empty chunk: with 65536 bytes, chunk 1 starts and ends at 65536.
    const std::size_t start = std::min(i * chunk, plain.size());
    const std::size_t end = std::min(start + chunk, plain.size());
    const Bytes piece(plain.begin() + std::ptrdiff_t(start), plain.begin() + std::ptrdiff_t(end));
    out = Concat(out, ChaChaSeal(key, ChunkNonce(i, i + 1 == chunks), piece));
  }
  return out;
}

// The header around stanza lines, its MAC under the file key.
inline std::string HeaderAround(const std::string& stanzaLines, const Bytes& fileKey) {
  // The MAC covers the header up to and including the three dashes, but not the space after them.
  const std::string macInput = "age-encryption.org/v1\n" + stanzaLines + "---";
  const Bytes mac = Hmac(Hkdf(fileKey, {}, "header"), macInput);
  return macInput + " " + Base64(mac) + "\n";
}

inline std::string X25519Stanza(const Bytes& recipient, const Bytes& ephemeralSecret, const Bytes& fileKey) {
  const Bytes share = ScalarMultBase(ephemeralSecret);
  const Bytes shared = ScalarMult(ephemeralSecret, recipient);
  // The salt is the share followed by the recipient, in that order; the reader has to join them
  // the same way.
  const Bytes wrapKey = Hkdf(shared, Concat(share, recipient), "age-encryption.org/v1/X25519");
  // The all-zero nonce is sound as long as each ephemeral secret wraps a single file key, since
  // the wrap key then seals one message.
  return "-> X25519 " + Base64(share) + "\n" + BodyLines(ChaChaSeal(wrapKey, {}, fileKey));
}

inline std::string ScryptStanza(std::string_view passphrase, const Bytes& salt, int workFactor,
                                const Bytes& fileKey) {
  const std::string label = "age-encryption.org/v1/scrypt";
  // The label goes before the salt in the derivation only; the stanza carries the bare salt. The
  // cost is 2^workFactor, so a factor of 10 means 1024 and about 1 MiB of memory.
  const Bytes labelled = Concat(Bytes(label.begin(), label.end()), salt);
  Bytes wrapKey(32);
  Require(crypto_pwhash_scryptsalsa208sha256_ll(reinterpret_cast<const std::uint8_t*>(passphrase.data()),
                                                passphrase.size(), labelled.data(), labelled.size(),
                                                std::uint64_t(1) << workFactor, 8, 1, wrapKey.data(), 32) == 0,
          "scrypt");
  return "-> scrypt " + Base64(salt) + " " + std::to_string(workFactor) + "\n" +
         BodyLines(ChaChaSeal(wrapKey, {}, fileKey));
}

inline Bytes File(const std::string& stanzaLines, const Bytes& plain, const Choices& choices) {
  const std::string header = HeaderAround(stanzaLines, choices.fileKey);
  return Concat(Bytes(header.begin(), header.end()), Payload(plain, choices));
}

// Opens a binary file with one X25519 stanza for identity: every step of
// the format's construction in turn, each checked.
inline Bytes OpenX25519File(const Bytes& file, const Bytes& identity) {
  // The header is searched as text, while the payload is later read from the original bytes.
  const std::string text(file.begin(), file.end());
  const std::string first = "age-encryption.org/v1\n-> X25519 ";
  Require(text.compare(0, first.size(), first) == 0, "the version line and one X25519 stanza");
  const std::size_t shareEnd = text.find('\n', first.size());
  const Bytes share = FromBase64(text.substr(first.size(), shareEnd - first.size()));
  const std::size_t bodyEnd = text.find('\n', shareEnd + 1);
  // Reads a single line, which is enough because a 32-byte body takes 43 of the 64 columns.
  const Bytes body = FromBase64(text.substr(shareEnd + 1, bodyEnd - shareEnd - 1));
  Require(text.compare(bodyEnd + 1, 4, "--- ") == 0, "the MAC line right after the stanza");
  const std::size_t macEnd = text.find('\n', bodyEnd + 1);
  const Bytes mac = FromBase64(text.substr(bodyEnd + 5, macEnd - bodyEnd - 5));

  const Bytes recipient = ScalarMultBase(identity);
  // The identity times the share equals the ephemeral secret times the recipient, so this arrives
  // at the sender's wrap key.
  const Bytes wrapKey = Hkdf(ScalarMult(identity, share), Concat(share, recipient), "age-encryption.org/v1/X25519");
  const Bytes fileKey = ChaChaOpen(wrapKey, {}, body.data(), body.size());
  // The body's line feed is at bodyEnd and the dashes at the next three positions, so the first
  // bodyEnd + 4 characters are exactly what the MAC covers.
  Require(Hmac(Hkdf(fileKey, {}, "header"), text.substr(0, bodyEnd + 4)) == mac, "the header's MAC");

  const std::size_t payload = macEnd + 1;
  const Bytes nonce(file.begin() + std::ptrdiff_t(payload), file.begin() + std::ptrdiff_t(payload + 16));
  const Bytes key = Hkdf(fileKey, nonce, "payload");
  Bytes plain;
  const std::size_t slot = 64 * 1024 + 16;
  // The first round runs even when nothing follows the nonce. ChaChaOpen then refuses the empty
  // piece, where a plain bounds check would return an empty plaintext.
  for (std::size_t at = payload + 16, i = 0; at < file.size() || i == 0; at += slot, ++i) {
    const std::size_t size = std::min(slot, file.size() - at);
    // Judged by position alone. If the file was cut at a chunk edge, the nonce built here differs
    // from the sender's and the tag fails.
    const bool last = at + size == file.size();
    // A piece of 16 bytes is a bare tag, so it holds no plaintext. That is accepted as the only
    // chunk, for an empty file, and refused after others.
    Require(!last || size > 16 || i == 0, "an empty last chunk after others");
    plain = Concat(plain, ChaChaOpen(key, ChunkNonce(i, last), file.data() + at, size));
  }
  return plain;
}

}  // namespace quillock::age::testing::step
