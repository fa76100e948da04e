#pragma once
// The program password as it is kept: the MD5 digest of the password's 8-bit
// text, all 16 bytes, zero bytes included, in the value "1" of its own
// registry key. An empty value means no program password.
//
// Earlier versions cut the digest before its first zero byte and stored 0 to
// 15 characters when the digest held a zero. Such a value is still honoured:
// a text matches it when its own digest, cut the same way, gives the same
// characters. Sixteen stored characters are always the whole digest, since a
// cut digest is shorter.

#include <cstddef>
#include <string>

#include <QString>

namespace quillock {

class Hash;

inline constexpr std::size_t kProgramDigestSize = 16;

// Shown in the settings dialog's password edits while a digest is stored;
// typed as a password it keeps the stored digest.
inline const QString kEnteredPlaceholder = QStringLiteral("<entered>");

// "Software\Classes\CLSID\{...}\Version".
QString passwordKeyPath();

// The whole 16-byte digest of a typed text, computed with the given hash,
// which is wiped after.
std::string programPasswordDigest(Hash& hasher, const QString& text);

// True when the digest of a typed text (from ProgramPasswordDigest) matches
// the stored value: all 16 bytes, or, for a value an earlier version cut
// short, the digest cut before its first zero byte. An empty value cut that
// way is matched by a digest that begins with a zero byte, as it always was.
bool digestMatches(const std::string& typedDigest, const std::string& stored);

// The stored digest, empty when none is stored. Raises platform::RegistryError
// when the store or the value cannot be read.
std::string readStoredDigest();
// Raises platform::RegistryError when the store cannot be written.
void writeStoredDigest(const std::string& digest);

}  // namespace quillock
