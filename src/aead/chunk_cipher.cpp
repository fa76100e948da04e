#include "aead/chunk_cipher.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace quillock::aead {
namespace {

void Require(int result, const char* what) {
  if (result != 1) throw std::runtime_error(std::string("AES-256-GCM: ") + what + " failed.");
}

}  // namespace

ChunkNonce MakeChunkNonce(std::uint64_t index, bool last) {
  ChunkNonce nonce{};  // bytes 0..2 stay zero: a 64-bit counter fills the low 8 of the 11
  for (int i = 0; i < 8; ++i) nonce[10 - i] = std::uint8_t(index >> (8 * i));
  nonce[11] = last ? 1 : 0;
  return nonce;
}

ChunkCipher::ChunkCipher(const SecretKey& payloadKey, ChunkDirection direction)
    : context_(EVP_CIPHER_CTX_new()) {
  if (!context_) throw std::bad_alloc();
  const int encrypt = direction == ChunkDirection::Seal ? 1 : 0;
  // GCM's default nonce length is the format's 12 bytes; the key schedule
  // is made here once and kept when later calls pass only a nonce.
  if (EVP_CipherInit_ex(context_, EVP_aes_256_gcm(), nullptr, payloadKey.data(), nullptr, encrypt) != 1) {
    EVP_CIPHER_CTX_free(context_);
    throw std::runtime_error("AES-256-GCM: key set-up failed.");
  }
}

ChunkCipher::~ChunkCipher() { EVP_CIPHER_CTX_free(context_); }  // also clears the key schedule

void ChunkCipher::Seal(const std::uint8_t* plain, std::size_t size, std::uint8_t* sealed, std::uint64_t index,
                       bool last) {
  const ChunkNonce nonce = MakeChunkNonce(index, last);
  int length = 0;
  Require(EVP_EncryptInit_ex(context_, nullptr, nullptr, nullptr, nonce.data()), "nonce");
  if (size) Require(EVP_EncryptUpdate(context_, sealed, &length, plain, int(size)), "encryption");
  Require(EVP_EncryptFinal_ex(context_, sealed + size, &length), "finish");
  Require(EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_GCM_GET_TAG, int(kTagSize), sealed + size), "tag");
}

bool ChunkCipher::Open(const std::uint8_t* sealed, std::size_t size, std::uint8_t* plain, std::uint64_t index,
                       bool last) {
  const ChunkNonce nonce = MakeChunkNonce(index, last);
  int length = 0;
  Require(EVP_DecryptInit_ex(context_, nullptr, nullptr, nullptr, nonce.data()), "nonce");
  if (size) Require(EVP_DecryptUpdate(context_, plain, &length, sealed, int(size)), "decryption");
  // OpenSSL copies the expected tag in; it never writes through this pointer.
  Require(EVP_CIPHER_CTX_ctrl(context_, EVP_CTRL_GCM_SET_TAG, int(kTagSize), const_cast<std::uint8_t*>(sealed + size)),
          "tag");
  std::uint8_t none[16];
  return EVP_DecryptFinal_ex(context_, none, &length) == 1;
}

}  // namespace quillock::aead
