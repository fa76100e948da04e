#include "platform/qt/registry_store.h"

#include <algorithm>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>

namespace quillock::platform {

namespace {

// How long a writer waits for another copy of the program to finish its write.
constexpr int kLockTimeoutMs = 5000;

// Names are compared without regard to letter case; this is the form they are indexed under.
QString IndexForm(const QString& name) { return name.toCaseFolded(); }

// Values are written as UTF-8. Control characters (C0 and C1), a backslash,
// and blanks at either end are escaped, so every value, also a digest of
// arbitrary 8-bit characters, reads back exactly and the file stays a text file.
bool NeedsEscape(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == u'\\'; }

QString EscapeValue(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    const bool edgeBlank = c == u' ' && (i == 0 || i == text.size() - 1);
    if (c == u'\\') {
      out += QStringLiteral("\\\\");
    } else if (NeedsEscape(c) || edgeBlank) {
      out += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
    } else {
      out += QChar(c);
    }
  }
  return out;
}

int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

std::optional<QString> UnescapeValue(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'\\') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == u'\\') {
      out += u'\\';
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == u'x' && HexDigit(text[i + 2]) >= 0 &&
               HexDigit(text[i + 3]) >= 0) {
      out += QChar(char16_t(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3])));
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

struct ParsedKey {
  QString path;
  std::vector<std::pair<QString, QString>> values;
};

// False when the bytes are not the store's text: not UTF-8, a line that is
// neither a [key] header, a name=value pair, a comment nor blank, a value
// outside any key, or a broken escape.
bool Parse(const QByteArray& bytes, std::vector<ParsedKey>& keys) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return false;
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

  const QStringList lines = text.split(u'\n');
  for (QString line : lines) {
    if (line.endsWith(u'\r')) line.chop(1);
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#')) continue;
    if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
      keys.push_back({trimmed.mid(1, trimmed.size() - 2), {}});
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0 || keys.empty()) return false;
    const QString name = line.left(equals).trimmed();
    const std::optional<QString> value = UnescapeValue(QStringView(line).mid(equals + 1));
    if (name.isEmpty() || !value) return false;
    keys.back().values.emplace_back(name, *value);
  }
  return true;
}

// Reads in small pieces up to limit bytes: one byte more than allowed tells
// an oversized file, also one that grows while it is read or reports no size.
QByteArray ReadAtMost(QFile& file, qint64 limit) {
  constexpr qint64 kPiece = 16 * 1024;
  QByteArray bytes;
  while (bytes.size() < limit) {
    const QByteArray piece = file.read(std::min(kPiece, limit - bytes.size()));
    if (piece.isEmpty()) break;
    bytes += piece;
  }
  return bytes;
}

// Only a lock held by another copy of the program is reported as such; for
// any other failure the system's own reason is named. QLockFile keeps that
// reason to itself, so creating the lock file once more brings it out.
QString LockProblem(const QLockFile& lock, const QString& filePath, const QString& lockPath) {
  const QString file = QDir::toNativeSeparators(filePath);
  if (lock.error() == QLockFile::LockFailedError) {
    return QStringLiteral("The settings file %1 is locked by another program.").arg(file);
  }
  QFile probe(lockPath);
  QString reason = QStringLiteral("its lock file %1 cannot be created").arg(QDir::toNativeSeparators(lockPath));
  if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    probe.remove();
  } else {
    reason = probe.errorString();
  }
  return QStringLiteral("The settings file %1 cannot be written: %2").arg(file, reason);
}

// A damaged file moves to the first free name of registry.ini.damaged,
// registry.ini.2.damaged, ...; an earlier damaged copy is never replaced.
constexpr int kMaxDamagedCopies = 1000;

QString DamagedCopyName(const QString& filePath, int number) {
  return number == 1 ? filePath + QStringLiteral(".damaged")
                     : QStringLiteral("%1.%2.damaged").arg(filePath).arg(number);
}

void KeepAside(const QString& filePath) {
  for (int number = 1; number <= kMaxDamagedCopies; ++number) {
    const QString aside = DamagedCopyName(filePath, number);
    if (QFileInfo::exists(aside)) continue;
    // The rename does not replace an existing file, so a copy that appeared
    // meanwhile only moves this one on to the next number.
    QFile file(filePath);
    if (file.rename(aside)) return;
    if (!QFileInfo::exists(aside)) {
      throw RegistryError(QStringLiteral("The damaged settings file %1 cannot be kept aside: %2")
                              .arg(QDir::toNativeSeparators(filePath), file.errorString())
                              .toStdString());
    }
  }
  throw RegistryError(QStringLiteral("The damaged settings file %1 cannot be kept aside: %2 copies exist already.")
                          .arg(QDir::toNativeSeparators(filePath))
                          .arg(kMaxDamagedCopies)
                          .toStdString());
}

RegistryErrorReporter& Reporter() {
  static RegistryErrorReporter reporter;
  return reporter;
}

std::string Message(const QString& text) { return text.toStdString(); }

}  // namespace

QString RegistryFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Quillock/registry.ini");
}

RegistryStore::RegistryStore() : RegistryStore(NativeByDefault() ? QString() : RegistryFilePath()) {
  native_ = NativeByDefault();
}

RegistryStore::RegistryStore(const QString& filePath)
    : filePath_(filePath), loaded_(Load(filePath)) {}

RegistryStore::Loaded RegistryStore::Load(const QString& filePath) {
  Loaded result;
  QFile file(filePath);
  if (!file.exists()) return result;
  if (!file.open(QIODevice::ReadOnly)) {
    result.state = State::Unreadable;
    result.problem = QStringLiteral("The settings file %1 cannot be read: %2")
                         .arg(QDir::toNativeSeparators(filePath), file.errorString());
    return result;
  }
  const QByteArray bytes = ReadAtMost(file, kMaxRegistryFileSize + 1);
  if (bytes.size() > kMaxRegistryFileSize) {
    result.state = State::Damaged;
    result.problem = QStringLiteral(
                         "The settings file %1 is larger than %2 KiB and is not read; the program goes on "
                         "with default settings.")
                         .arg(QDir::toNativeSeparators(filePath))
                         .arg(kMaxRegistryFileSize / 1024);
    return result;
  }
  std::vector<ParsedKey> parsed;
  if (file.error() != QFileDevice::NoError || !Parse(bytes, parsed)) {
    result.state = State::Damaged;
    result.problem =
        QStringLiteral("The settings file %1 is damaged; the program goes on with default settings.")
            .arg(QDir::toNativeSeparators(filePath));
    return result;
  }
  for (const ParsedKey& key : parsed) {
    Key& target = result.keys.KeyAt(key.path);
    for (const auto& [name, text] : key.values) target.ValueNamed(name).text = text;
  }
  return result;
}

std::optional<QString> RegistryStore::ReadString(const QString& keyPath, const QString& name) const {
  if (native_) return ReadNative(keyPath, name);
  if (loaded_.state != State::Readable) throw RegistryError(Message(loaded_.problem));
  const Key* key = loaded_.keys.Find(keyPath);
  const Value* value = key != nullptr ? key->Find(name) : nullptr;
  if (value == nullptr) return std::nullopt;
  return value->text;
}

RegistryStore::Value& RegistryStore::Key::ValueNamed(const QString& name) {
  const QString folded = IndexForm(name);
  const auto at = positions.constFind(folded);
  if (at != positions.constEnd()) return values[*at];
  positions.insert(folded, values.size());
  return values.emplace_back(Value{name, QString()});
}

const RegistryStore::Value* RegistryStore::Key::Find(const QString& name) const {
  const auto at = positions.constFind(IndexForm(name));
  return at == positions.constEnd() ? nullptr : &values[*at];
}

RegistryStore::Key& RegistryStore::KeyList::KeyAt(const QString& path) {
  const QString folded = IndexForm(path);
  const auto at = positions.constFind(folded);
  if (at != positions.constEnd()) return keys[*at];
  positions.insert(folded, keys.size());
  return keys.emplace_back(Key{path, {}, {}});
}

const RegistryStore::Key* RegistryStore::KeyList::Find(const QString& path) const {
  const auto at = positions.constFind(IndexForm(path));
  return at == positions.constEnd() ? nullptr : &keys[*at];
}

void RegistryStore::WriteString(const QString& keyPath, const QString& name, const QString& value) {
  WriteStrings(keyPath, {{name, value}});
}

void RegistryStore::WriteStrings(const QString& keyPath,
                                 const std::vector<std::pair<QString, QString>>& namedValues) {
  if (native_) return WriteNative(keyPath, namedValues);
  const QString folder = QFileInfo(filePath_).absolutePath();
  if (!QDir().mkpath(folder)) {
    throw RegistryError(Message(QStringLiteral("The settings folder %1 cannot be created.")
                                    .arg(QDir::toNativeSeparators(folder))));
  }
  const QString lockPath = filePath_ + QStringLiteral(".lock");
  QLockFile lock(lockPath);
  if (!lock.tryLock(kLockTimeoutMs)) throw RegistryError(Message(LockProblem(lock, filePath_, lockPath)));

  // Merge into what is on disk now, not into what this view read earlier.
  Loaded current = Load(filePath_);
  if (current.state == State::Unreadable) throw RegistryError(Message(current.problem));
  if (current.state == State::Damaged) {
    KeepAside(filePath_);
    current = Loaded{};
  }

  Key& key = current.keys.KeyAt(keyPath);
  for (const auto& [name, text] : namedValues) key.ValueNamed(name).text = text;

  QString text;
  for (const Key& k : current.keys.keys) {
    if (!text.isEmpty()) text += u'\n';
    text += u'[' + k.path + QStringLiteral("]\n");
    for (const Value& v : k.values) text += v.name + u'=' + EscapeValue(v.text) + u'\n';
  }

  QSaveFile file(filePath_);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
    throw RegistryError(Message(QStringLiteral("The settings file %1 cannot be written: %2")
                                    .arg(QDir::toNativeSeparators(filePath_), file.errorString())));
  }
  loaded_ = std::move(current);
}

void SetRegistryErrorReporter(RegistryErrorReporter reporter) { Reporter() = std::move(reporter); }

void ReportRegistryError(const QString& message) {
  // Both stores read the same file at start-up: one damaged file is one report.
  static QSet<QString> reported;
  if (reported.contains(message)) return;
  reported.insert(message);
  if (Reporter()) {
    Reporter()(message);
  } else {
    qWarning().noquote() << message;
  }
}

}  // namespace quillock::platform
