#pragma once
// The program password as it is kept: the MD5 digest of the password's 8-bit
// text, cut before its first zero byte (so 0 to 16 characters), in the value
// "1" of its own registry key. An empty digest means no program password.

#include <string>

#include <QString>

namespace quillock {

class THash;

// Shown in the settings dialog's password edits while a digest is stored;
// typed as a password it keeps the stored digest.
inline const QString kEnteredPlaceholder = QStringLiteral("<entered>");

// "Software\Classes\CLSID\{...}\Version".
QString PasswordKeyPath();

// The digest of a typed text, computed with the given hash, which is wiped after.
std::string ProgramPasswordDigest(THash& hasher, const QString& text);

// The stored digest, empty when none is stored. Raises platform::RegistryError
// when the store or the value cannot be read.
std::string ReadStoredDigest();
// Raises platform::RegistryError when the store cannot be written.
void WriteStoredDigest(const std::string& digest);

}  // namespace quillock
