/*
 * Digests a typed program password with the caller's hasher, compares digests as raw bytes, and
 * keeps the stored one as a single text value in the registry store. Registry errors are not
 * caught here and reach the caller.
 */
#include "desktop/settings/password_digest.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "crypto/hash.h"
#include "base/secure_wipe.h"
#include "platform/qt/registry_store.h"

namespace quillock {

namespace {

const QString kDigestValueName = QStringLiteral("1");

}  // namespace

QString passwordKeyPath() {
  return QStringLiteral("Software\\Classes\\CLSID\\{5D444C5D-6C4E-43e2-8D18-4759B3BA776C}\\Version");
}

std::string programPasswordDigest(Hash& hasher, const QString& text) {
  std::string utf8 = text.toStdString();
  std::array<std::uint8_t, kProgramDigestSize> digest{};
  hasher.BeginDigest();
  hasher.AddText(utf8);
  hasher.FinishDigest(digest.data());
  hasher.Wipe();
  std::string result(digest.begin(), digest.end());
  // The result has its own copy by now, so the local digest and password text can be cleared.
  SecureFill(digest, 0);
  SecureFill(utf8.data(), utf8.size(), 0);
  return result;
}

bool digestMatches(const std::string& typedDigest, const std::string& stored) {
  if (stored.size() == kProgramDigestSize) return typedDigest == stored;
  // A stored value of another length is compared with the typed digest cut before its first zero
  // byte. Without a zero byte, find returns npos and min keeps the full length.
  const std::string_view cut(typedDigest.data(), std::min(typedDigest.find('\0'), typedDigest.size()));
  return cut == stored;
}

// The digest's 8-bit characters are kept as the code points U+0000..U+00FF,
// so every byte value reads back as it was written.
std::string readStoredDigest() {
  const platform::RegistryStore store;
  const QString text = store.ReadString(passwordKeyPath(), kDigestValueName).value_or(QString());
  const bool eightBit =
      std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
  // Latin-1 has no room for code points above U+00FF, so such text is refused before the
  // conversion. A missing value passes as empty text.
  if (!eightBit) throw platform::RegistryError("The stored program password is damaged.");
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), std::size_t(bytes.size()));
}

void writeStoredDigest(const std::string& digest) {
  platform::RegistryStore store;
  store.WriteString(passwordKeyPath(), kDigestValueName,
                    QString::fromLatin1(digest.data(), qsizetype(digest.size())));
}

}  // namespace quillock
