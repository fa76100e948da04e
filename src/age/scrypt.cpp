/*
 * Wraps a file key under a passphrase as a stanza, and opens such a stanza again. Writing draws a
 * salt, derives the wrap key from its labelled form and stores the bare salt and work factor;
 * reading takes both from the stanza to derive the same key. Each direction comes in two forms,
 * one running scrypt on the caller's thread and one leaving it to a ScryptRun. The reading
 * functions index the arguments and use the decoded salt directly, so CheckScryptStanza must have
 * accepted the stanza first.
 */
#include "age/scrypt.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

#include "age/base64.h"
#include "age/error.h"
#include "age/primitives.h"

namespace quillock::age {
namespace {

// Goes into scrypt but never into the stanza: writer and reader each put it before the salt,
// giving 28 + 16 = 44 bytes.
constexpr std::string_view kSaltLabel = "age-encryption.org/v1/scrypt";
constexpr std::size_t kSaltSize = 16;

// scrypt's salt: the label, then the stanza's own salt.
std::vector<std::uint8_t> LabelledSalt(const std::vector<std::uint8_t>& salt) {
  std::vector<std::uint8_t> labelled(kSaltLabel.size() + salt.size());
  std::copy(kSaltLabel.begin(), kSaltLabel.end(), labelled.begin());
  std::copy(salt.begin(), salt.end(), labelled.begin() + std::ptrdiff_t(kSaltLabel.size()));
  return labelled;
}

std::vector<std::uint8_t> FreshSalt() {
  std::vector<std::uint8_t> salt(kSaltSize);
  RandomBytes(salt.data(), salt.size());
  return salt;
}

// Hands its argument back so that PassphraseWrapping can check the factor in its initialiser list,
// before run_ starts a thread with it.
int CheckedWriteWorkFactor(int workFactor) {
  if (workFactor < 1 || workFactor > kMaxWorkFactor)
    throw std::invalid_argument("An scrypt work factor must lie between 1 and " + std::to_string(kMaxWorkFactor) +
                                ".");
  return workFactor;
}

// Takes the bare salt, not the labelled one. Readers rely on this order: salt at index 1, work
// factor at index 2.
Stanza StanzaOf(const std::vector<std::uint8_t>& salt, int workFactor, const Key& wrapKey, const FileKey& fileKey) {
  Stanza stanza;
  stanza.arguments = {std::string(kScryptType), EncodeBase64(salt.data(), salt.size()), std::to_string(workFactor)};
  stanza.body = SealFileKey(wrapKey, fileKey);
  return stanza;
}

// The stanza's work factor, refused before any work when above the limit.
int ReadableWorkFactor(const Stanza& stanza, int maxWorkFactor) {
  const int workFactor = WorkFactorOf(stanza);
  if (workFactor > maxWorkFactor) {
    // The stanza's own digits, shortened: they come from the file.
    const std::string& digits = stanza.arguments[2];
    // "1234567890" is shown as "123456789...".
    const std::string shown = digits.size() <= 9 ? digits : digits.substr(0, 9) + "...";
    throw Error(Problem::WorkFactorTooHigh, "the passphrase's work factor " + shown +
                                                " is above this build's limit of " + std::to_string(maxWorkFactor));
  }
  return workFactor;
}

std::vector<std::uint8_t> SaltOf(const Stanza& stanza) { return LabelledSalt(*DecodeBase64(stanza.arguments[1])); }

// "^[1-9][0-9]*$"
bool IsWorkFactorText(std::string_view text) {
  // The first digit rules out "0" and "07", so an accepted factor is at least 1.
  if (text.empty() || text[0] < '1' || text[0] > '9') return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

Stanza WrapWithPassphrase(const FileKey& fileKey, std::string_view passphrase, int workFactor) {
  CheckedWriteWorkFactor(workFactor);
  const std::vector<std::uint8_t> salt = FreshSalt();
  return StanzaOf(salt, workFactor, DeriveWrapKey(passphrase, LabelledSalt(salt), workFactor), fileKey);
}

// The file key is drawn before its wrapping begins: a wrapping is never
// without one.
PassphraseWrapping::PassphraseWrapping(std::string_view passphrase, int workFactor)
    : fileKey_(NewFileKey()),
      salt_(FreshSalt()),
      workFactor_(CheckedWriteWorkFactor(workFactor)),
      run_(passphrase, LabelledSalt(salt_), workFactor_) {}

std::optional<Stanza> PassphraseWrapping::Wait(const StopQuestion& stop) {
  if (!run_.Wait(stop)) return std::nullopt;
  // salt_ must be the one run_ was begun with, or no reader could derive the key that opens this
  // body.
  return StanzaOf(salt_, workFactor_, run_.TakeKey(), fileKey_);
}

// The order counts: the number of arguments is settled before any is indexed. A factor above the
// reading limit still passes here; ReadableWorkFactor refuses it later.
void CheckScryptStanza(const Stanza& stanza) {
  if (stanza.arguments.size() != 3) Refuse("an scrypt stanza must have exactly three arguments");
  const auto salt = DecodeBase64(stanza.arguments[1]);
  if (!salt || salt->size() != kSaltSize) Refuse("an scrypt stanza's salt is not the canonical base64 of 16 bytes");
  if (!IsWorkFactorText(stanza.arguments[2]))
    Refuse("an scrypt stanza's work factor is not a decimal number without leading zeros");
  if (stanza.body.size() != kFileKeySize + kTagSize) Refuse("an scrypt stanza's body is not 32 bytes");
}

int WorkFactorOf(const Stanza& stanza) {
  const std::string& text = stanza.arguments[2];
  long long value = 0;
  for (const char c : text) {
    value = value * 10 + (c - '0');
    // Stopping here keeps the next multiplication within long long. "99999999999" is cut off at
    // its tenth digit, where value is 9999999999, and still compares as above any smaller limit.
    if (value > INT_MAX) return INT_MAX;
  }
  return int(value);
}

std::optional<FileKey> UnwrapWithPassphrase(const Stanza& stanza, std::string_view passphrase, int maxWorkFactor) {
  const int workFactor = ReadableWorkFactor(stanza, maxWorkFactor);
  // A wrong passphrase shows only here: it derives another wrap key, under which the body's tag
  // does not verify.
  return OpenWithWrapKey(stanza, DeriveWrapKey(passphrase, SaltOf(stanza), workFactor));
}

ScryptRun BeginUnwrapping(const Stanza& stanza, std::string_view passphrase, int maxWorkFactor) {
  // Runs on the caller's thread, so a factor too high raises before any thread exists.
  const int workFactor = ReadableWorkFactor(stanza, maxWorkFactor);
  return ScryptRun(passphrase, SaltOf(stanza), workFactor);
}

// wrapKey must come from a run begun on this same stanza, since its salt and work factor went into
// the key.
std::optional<FileKey> OpenWithWrapKey(const Stanza& stanza, const Key& wrapKey) {
  return OpenFileKey(wrapKey, stanza.body);
}

}  // namespace quillock::age
