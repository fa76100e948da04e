/*
 * Builds, for one table row, a step per library that runs the named algorithm over a buffer in
 * place. MakePeerSteps passes each name to that library's maker, which keys a cipher or starts a
 * digest and returns a closure owning it. Keying and IV setup happen once, inside the maker, so
 * timed calls pay only for processing, and chaining values, key streams and digests run on across
 * calls. A maker that can't supply an algorithm returns an empty function, which is dropped.
 */
#include "peers.h"

// Must come before the Crypto++ headers: they declare ARC4 and MD5 under Weak only when this is
// set.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/aes.h>
#include <cryptopp/algparam.h>
#include <cryptopp/arc4.h>
#include <cryptopp/argnames.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/cast.h>
#include <cryptopp/des.h>
#include <cryptopp/mars.h>
#include <cryptopp/md5.h>
#include <cryptopp/modes.h>
#include <cryptopp/rc2.h>
#include <cryptopp/rc6.h>
#include <cryptopp/serpent.h>
#include <cryptopp/tea.h>
#include <cryptopp/twofish.h>

#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <botan/stream_cipher.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <string_view>

namespace quillock::bench {
namespace {

// Key length for every peer, so key must point to at least 16 bytes; for two-key triple DES that
// is two 8-byte keys.
constexpr std::size_t kKeyBytes = 16;

// ---- Crypto++ ---------------------------------------------------------------

template <class Cipher>
BufferStep CryptoppCbc(Direction direction, const std::uint8_t* key, const std::uint8_t* iv,
                       const CryptoPP::NameValuePairs& extra = CryptoPP::g_nullNameValuePairs) {
  // The shared base pointer lets one closure serve both directions. std::function needs a copyable
  // callable, and copies of the step share this one chaining state.
  std::shared_ptr<CryptoPP::StreamTransformation> mode;
  if (direction == Direction::Encrypt) {
    auto e = std::make_shared<typename CryptoPP::CBC_Mode<Cipher>::Encryption>();
    // SetKey takes a single parameter set, so the IV is merged with extra. Only BLOCKSIZE bytes of
    // iv are read: 16 for AES, 8 for Blowfish.
    e->SetKey(key, kKeyBytes, CryptoPP::CombinedNameValuePairs(
                                  extra, CryptoPP::MakeParameters(CryptoPP::Name::IV(),
                                                                  CryptoPP::ConstByteArrayParameter(iv, Cipher::BLOCKSIZE))));
    mode = e;
  } else {
    auto d = std::make_shared<typename CryptoPP::CBC_Mode<Cipher>::Decryption>();
    d->SetKey(key, kKeyBytes, CryptoPP::CombinedNameValuePairs(
                                  extra, CryptoPP::MakeParameters(CryptoPP::Name::IV(),
                                                                  CryptoPP::ConstByteArrayParameter(iv, Cipher::BLOCKSIZE))));
    mode = d;
  }
  // CBC without padding, so count must be a multiple of the block size; 8192 bytes are 512 blocks
  // of 16.
  return [mode](std::uint8_t* data, std::size_t count) { mode->ProcessData(data, data, count); };
}

BufferStep MakeCryptoppStep(std::string_view name, Direction direction, const std::uint8_t* key,
                            const std::uint8_t* iv) {
  using namespace CryptoPP;
  if (name == "AES") return CryptoppCbc<AES>(direction, key, iv);
  if (name == "Blowfish") return CryptoppCbc<CryptoPP::Blowfish>(direction, key, iv);
  if (name == "Twofish") return CryptoppCbc<CryptoPP::Twofish>(direction, key, iv);
  if (name == "CAST256") return CryptoppCbc<CAST256>(direction, key, iv);
  if (name == "MARS") return CryptoppCbc<MARS>(direction, key, iv);
  if (name == "RC2") {
    // The effective key length our RC2 always uses.
    return CryptoppCbc<RC2>(direction, key, iv, MakeParameters(Name::EffectiveKeyLength(), 1024));
  }
  if (name == "RC6") return CryptoppCbc<RC6>(direction, key, iv);
  if (name == "Serpent") return CryptoppCbc<CryptoPP::Serpent>(direction, key, iv);
  if (name == "DES_EDE2") return CryptoppCbc<DES_EDE2>(direction, key, iv);
  if (name == "TEA") return CryptoppCbc<TEA>(direction, key, iv);
  if (name == "ARC4") {
    // RC4 XORs a key stream into the data, so direction and iv play no part.
    auto rc4 = std::make_shared<Weak::ARC4>(key, kKeyBytes);
    return [rc4](std::uint8_t* data, std::size_t count) { rc4->ProcessData(data, data, count); };
  }
  if (name == "MD5") {
    auto md5 = std::make_shared<Weak::MD5>();
    // The digest is never finalized; each call just extends the same message.
    return [md5](std::uint8_t* data, std::size_t count) { md5->Update(data, count); };
  }
  return {};
}

// ---- Botan ------------------------------------------------------------------

BufferStep MakeBotanStep(std::string_view name, Direction direction, const std::uint8_t* key,
                         const std::uint8_t* iv) {
  const std::string algorithm(name);
  if (algorithm == "MD5") {
    std::shared_ptr<Botan::HashFunction> md5 = Botan::HashFunction::create(algorithm);
    if (!md5) return {};
    return [md5](std::uint8_t* data, std::size_t count) { md5->update(data, count); };
  }
  if (algorithm == "RC4") {
    std::shared_ptr<Botan::StreamCipher> rc4 = Botan::StreamCipher::create(algorithm);
    if (!rc4) return {};
    rc4->set_key(key, kKeyBytes);
    return [rc4](std::uint8_t* data, std::size_t count) { rc4->cipher1(data, count); };
  }
  // "Serpent" becomes "Serpent/CBC/NoPadding", for example. create returns null when this Botan
  // build lacks the algorithm.
  std::shared_ptr<Botan::Cipher_Mode> mode = Botan::Cipher_Mode::create(
      algorithm + "/CBC/NoPadding",
      direction == Direction::Encrypt ? Botan::ENCRYPTION : Botan::DECRYPTION);
  if (!mode) return {};
  mode->set_key(key, kKeyBytes);
  // Needed before process, and done once so that chaining carries over. The default nonce length
  // follows the cipher's block size.
  mode->start(iv, mode->default_nonce_length());
  return [mode](std::uint8_t* data, std::size_t count) { mode->process(data, count); };
}

// ---- OpenSSL ----------------------------------------------------------------

void LoadOpenSslProviders() {
  // Blowfish, RC2 and RC4 live in the legacy provider; loading it replaces
  // the implicit default, which is therefore loaded too.
  static const bool loaded = [] {
    // The static initializer runs once per process, and the handles are dropped so both providers
    // stay loaded.
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
    return true;
  }();
  (void)loaded;
}

BufferStep MakeOpenSslStep(std::string_view name, Direction direction, const std::uint8_t* key,
                           const std::uint8_t* iv) {
  LoadOpenSslProviders();
  const std::string algorithm(name);
  if (algorithm == "MD5") {
    EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    if (!md) return {};
    std::shared_ptr<EVP_MD_CTX> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex2(ctx.get(), md, nullptr);
    // The context holds its own reference to the digest, so the fetched one can go.
    EVP_MD_free(md);
    return [ctx](std::uint8_t* data, std::size_t count) { EVP_DigestUpdate(ctx.get(), data, count); };
  }
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, algorithm.c_str(), nullptr);
  if (!cipher) return {};
  std::shared_ptr<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  const int enc = direction == Direction::Encrypt ? 1 : 0;
  // Selects the cipher without a key, because the key length and RC2's effective bits must be set
  // before the key schedule is computed below.
  EVP_CipherInit_ex2(ctx.get(), cipher, nullptr, nullptr, enc, nullptr);
  EVP_CIPHER_free(cipher);
  EVP_CIPHER_CTX_set_key_length(ctx.get(), int(kKeyBytes));
  if (algorithm == "RC2-CBC") EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_SET_RC2_KEY_BITS, 1024, nullptr);
  if (EVP_CipherInit_ex2(ctx.get(), nullptr, key, iv, enc, nullptr) != 1) return {};
  // With padding on, decryption holds back the last block: a first call of 8192 bytes would write
  // 8176 with a 16-byte block, and later output would be shifted against its input.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  return [ctx](std::uint8_t* data, std::size_t count) {
    int written = 0;
    EVP_CipherUpdate(ctx.get(), data, &written, data, int(count));
  };
}

}  // namespace

std::vector<PeerStep> MakePeerSteps(const PeerNames& names, Direction direction,
                                    const std::uint8_t* key, const std::uint8_t* iv) {
  std::vector<PeerStep> steps;
  auto add = [&](const char* library, BufferStep step) {
    if (step) steps.push_back({library, std::move(step)});
  };
  // A null name means no peer in that library, and must be caught here since a string_view can't
  // be built from null.
  if (names.cryptopp) add("Crypto++", MakeCryptoppStep(names.cryptopp, direction, key, iv));
  if (names.botan) add("Botan", MakeBotanStep(names.botan, direction, key, iv));
  if (names.openssl) add("OpenSSL", MakeOpenSslStep(names.openssl, direction, key, iv));
  return steps;
}

}  // namespace quillock::bench
