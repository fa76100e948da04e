/*
 * Reads and writes X25519 recipients and identities as Bech32 text, and wraps file keys from one
 * to the other. Wrap makes a one-time key pair, puts its public share in the stanza and seals the
 * file key under a key derived from the shared secret; Unwrap reaches the same secret from the
 * identity's side. Both go through WrapKey, so the two derivations cannot drift apart. A stanza
 * must pass CheckX25519Stanza before Unwrap, which uses its share without testing it.
 */
#include "age/x25519.h"

#include <algorithm>
#include <cctype>

#include "age/base64.h"
#include "age/bech32.h"
#include "age/error.h"

namespace quillock::age {
namespace {

constexpr std::string_view kWrapInfo = "age-encryption.org/v1/X25519";

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  // The length test comes first, as std::equal reads prefix.size() characters of text. The casts
  // below matter because std::tolower is undefined for negative char values.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// The 32 bytes a key's 5-bit groups stand for, into key; the groups'
// bytes are wiped on the way, since an identity's are secret.
void KeyBytesOf(const Bech32& decoded, const char* what, std::uint8_t* key) {
  std::vector<std::uint8_t> bytes = FromFiveBitGroups(decoded.data);
  const bool whole = bytes.size() == kKeySize;
  if (whole) std::copy(bytes.begin(), bytes.end(), key);
  // The wipe comes before the refusal, so the bytes are cleared on both paths; key is left
  // untouched when the length is wrong.
  SecureFill(bytes.data(), bytes.size(), 0);
  if (!whole) Refuse(std::string(what) + " does not hold 32 bytes");
}

// The wrap key of a stanza: HKDF of the shared secret, salted with the
// ephemeral share and the recipient.
Key WrapKey(const Key& shared, const std::uint8_t* share, const X25519Recipient& recipient) {
  // Bytes 0 to 31 are the share and 32 to 63 the recipient's point. Swapping them would give a
  // different wrap key, and existing stanzas would no longer open.
  std::array<std::uint8_t, 2 * kKeySize> salt{};
  std::copy_n(share, kKeySize, salt.begin());
  std::copy(recipient.Point().begin(), recipient.Point().end(), salt.begin() + kKeySize);
  return HkdfSha256(shared.data(), shared.size(), salt.data(), salt.size(), kWrapInfo);
}

}  // namespace

// ---- recipients -----------------------------------------------------------------

X25519Recipient X25519Recipient::Parse(std::string_view text) {
  // Tested before decoding, because an SSH key is not Bech32 and would otherwise fail with the
  // decoder's reason.
  if (StartsWithIgnoringCase(text, "ssh-"))
    throw Error(Problem::Unsupported, "SSH keys are not read by this build; use an age1 recipient");
  const Bech32 decoded = DecodeBech32(text);
  // The exact names must come before the general "age1" test below, which they would match too.
  // Bech32 splits at the last "1", so "age1name1..." has the prefix "age1name", while a plain
  // recipient has just "age".
  if (decoded.hrp == "age1pq")
    throw Error(Problem::PostQuantum, "this is a post-quantum recipient, which this build does not write to");
  if (decoded.hrp == "age1tag" || decoded.hrp == "age1tagpq")
    throw Error(Problem::Unsupported, "this is a hardware key's recipient, which this build does not write to");
  if (decoded.hrp.rfind("age1", 0) == 0)
    throw Error(Problem::Unsupported, "this is a plugin's recipient, which this build does not write to");
  if (decoded.hrp != kRecipientPrefix) Refuse("this is not an age recipient (age1...)");
  std::array<std::uint8_t, kKeySize> point{};
  KeyBytesOf(decoded, "the recipient", point.data());
  return X25519Recipient(point);
}

std::string X25519Recipient::Encode() const {
  return EncodeBech32(kRecipientPrefix, ToFiveBitGroups(point_.data(), point_.size()));
}

Stanza X25519Recipient::Wrap(const FileKey& fileKey) const {
  // The ephemeral secret lives only in this call and is wiped on return; the stanza carries its
  // public share alone.
  Key ephemeral;
  RandomBytes(ephemeral.data(), ephemeral.size());
  const Key share = X25519Base(ephemeral);
  const std::optional<Key> shared = X25519(ephemeral, point_.data());
  if (!shared) Refuse("the recipient is a point of small order, which no secret key belongs to");
  Stanza stanza;
  stanza.arguments = {std::string(kX25519Type), EncodeBase64(share.data(), share.size())};
  stanza.body = SealFileKey(WrapKey(*shared, share.data(), *this), fileKey);
  return stanza;
}

// ---- identities -----------------------------------------------------------------

X25519Identity::X25519Identity(const Key& secret) : secret_(secret), recipient_([&] {
    // The point is computed once and kept, since Unwrap needs it in the salt of each wrap key.
    const Key point = X25519Base(secret);
    std::array<std::uint8_t, kKeySize> bytes{};
    std::copy_n(point.data(), kKeySize, bytes.begin());
    return X25519Recipient(bytes);
  }()) {}

X25519Identity X25519Identity::Generate() {
  Key secret;
  // Random bytes serve as they are: X25519 clamps the scalar when it uses it.
  RandomBytes(secret.data(), secret.size());
  return X25519Identity(secret);
}

X25519Identity X25519Identity::Parse(std::string_view text) {
  if (StartsWithIgnoringCase(text, "AGE-PLUGIN-"))
    throw Error(Problem::Unsupported, "this is a plugin's identity, which this build does not read");
  if (StartsWithIgnoringCase(text, "AGE-SECRET-KEY-PQ-1"))
    throw Error(Problem::PostQuantum, "this is a post-quantum identity, which this build does not read");
  Bech32 decoded;
  try {
    decoded = DecodeBech32(text);
  } catch (const Error&) {
    Refuse("this is not an age identity (AGE-SECRET-KEY-1...)");  // not the decoder's words: they may hint at the key
  }
  if (decoded.hrp != "age-secret-key-") Refuse("this is not an age identity (AGE-SECRET-KEY-1...)");
  Key secret;
  KeyBytesOf(decoded, "the identity", secret.data());
  // KeyBytesOf wipes only its own bytes; these 5-bit groups spell the same secret and need their
  // own wipe.
  SecureFill(decoded.data.data(), decoded.data.size(), 0);
  return X25519Identity(secret);
}

std::string X25519Identity::Encode() const {
  std::vector<std::uint8_t> groups = ToFiveBitGroups(secret_.data(), secret_.size());
  std::string text = EncodeBech32(kIdentityPrefix, groups, true);
  // The groups are cleared, but the returned text still spells out the secret, so its lifetime is
  // the caller's concern.
  SecureFill(groups.data(), groups.size(), 0);
  return text;
}

std::optional<FileKey> X25519Identity::Unwrap(const Stanza& stanza) const {
  const auto share = DecodeBase64(stanza.arguments[1]);
  const std::optional<Key> shared = X25519(secret_, share->data());
  if (!shared) Refuse("an X25519 stanza gives an all-zero shared secret");
  // The salt takes this identity's own point. For a stanza made for another recipient the derived
  // key differs, the tag fails and the result is nullopt, so a caller can go on to another stanza.
  return OpenFileKey(WrapKey(*shared, share->data(), recipient_), stanza.body);
}

void CheckX25519Stanza(const Stanza& stanza) {
  if (stanza.arguments.size() != 2) Refuse("an X25519 stanza must have exactly two arguments");
  const auto share = DecodeBase64(stanza.arguments[1]);
  if (!share || share->size() != kKeySize)
    Refuse("an X25519 stanza's share is not the canonical base64 of 32 bytes");
  // 16 bytes of file key and 16 of tag.
  if (stanza.body.size() != kFileKeySize + kTagSize) Refuse("an X25519 stanza's body is not 32 bytes");
}

}  // namespace quillock::age
