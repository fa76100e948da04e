/*
 * Keeps an age identity and an address book as text files in one folder and turns low-level
 * failures into KeyStoreError. The object remembers only the folder: each call works out the state
 * from the files on the disk, so a change made by hand is seen by the next call. Reads go through
 * ReadWhole, and writes go through WritePrivately, which stages the new bytes and then gives them
 * the target's name. Text that holds the key travels in SecretText, which wipes it on every way
 * out, exceptions included. Changes to the address book read the whole file, check the change in
 * memory and write the whole file again.
 */
#include "jobs/key_store.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "age/age_file.h"
#include "age/key_files.h"
#include "base/byte_stream.h"
#include "base/secure_wipe.h"
#include "platform/file.h"
#include "platform/staged_file.h"

namespace quillock {
namespace fs = std::filesystem;

namespace {

// Octal: read and write for the owner, nothing for group and others.
constexpr std::uint32_t kPrivate = 0600;

// Every line must start with '#', and writeAddressBook puts a blank line after this text; without
// that blank line addressBook could take the last line for a recipient's name.
const char kAddressBookHeader[] =
    "# Quillock's address book: the people you encrypt files for. It is an age\n"
    "# recipients file (c2sp.org/age), so age -R reads it as it is; each\n"
    "# recipient follows a line with its name.\n";

// A string that holds key material: wiped when it goes.
struct SecretText {
  std::string text;
  SecretText() = default;
  // Not copyable, so a second buffer with the same secret cannot arise by accident; text is handed
  // on with std::exchange instead.
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { SecureFill(text.data(), text.size(), 0); }
};

// Collects a payload into a SecretText without leaving a copy behind when
// the text has to grow.
class SecretSink final : public ByteSink {
 public:
  // Holds a reference only: the string must outlive the sink, and bytes are appended to what it
  // already holds.
  explicit SecretSink(std::string& text) : text_(text) {}
  std::size_t Write(const void* buffer, std::size_t count) override {
    // Growth is done by hand because std::string would free its old buffer with the secret still
    // in it. With 4000 bytes held, a capacity of 4096 and 4096 more to come, 8096 does not fit, so
    // room for 16192 is reserved, the text copied, the old buffer wiped and the two swapped.
    if (text_.size() + count > text_.capacity()) {
      std::string larger;
      larger.reserve(2 * (text_.size() + count));
      larger = text_;
      SecureFill(text_.data(), text_.size(), 0);
      text_.swap(larger);
    }
    text_.append(static_cast<const char*>(buffer), count);
    return count;
  }

 private:
  std::string& text_;
};

std::string SystemReason(const std::error_code& error) { return error.message(); }

// The whole file, or nullopt when nothing has the name. The text may be a
// secret: it goes straight into the caller's SecretText.
bool ReadWhole(const fs::path& path, std::string& text) {
  std::error_code error;
  auto file = platform::File::Open(path, platform::Access::Read, platform::Share::Read,
                                   platform::Disposition::OpenExisting, error);
  if (!file) {
    std::error_code ignored;
    // Only a missing file gives false, which callers treat as a normal state; a file that is there
    // but cannot be opened raises, so it is not mistaken for an absent one.
    if (error == std::errc::no_such_file_or_directory || !fs::exists(path, ignored)) return false;
    throw KeyStoreError("cannot read " + path.filename().string() + ": " + SystemReason(error));
  }
  SecretSink sink(text);
  char buffer[4096];
  // Read gives 0 both at the end and on a failure, so LastError has to be asked after the loop
  // before the text counts as whole.
  for (std::size_t n; (n = file->Read(buffer, sizeof buffer)) > 0;) sink.Write(buffer, n);
  // The stack buffer held the same bytes as the text, so it is wiped before either way out.
  SecureFill(buffer, sizeof buffer, 0);
  if (file->LastError()) {
    throw KeyStoreError("cannot read " + path.filename().string() + ": " + SystemReason(file->LastError()));
  }
  return true;
}

// Writes bytes as the file target: private from its creation, complete and
// on the disk before it takes the name.
void WritePrivately(const fs::path& target, std::string_view bytes) {
  // A bare file name has no parent path and means the current folder. Staging in the target's own
  // folder lets the commit be a rename.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string name = target.filename().string();
  std::error_code error;
  // The result is not checked here: if the folder still does not exist, staging a file in it fails
  // and raises just below.
  fs::create_directories(folder, error);
  auto staged = platform::StagedFile::Create(folder, error);
  if (!staged) throw KeyStoreError("cannot write " + name + ": " + SystemReason(error));
  staged->Output().Write(bytes.data(), bytes.size());
  // Write's result is not looked at, so this check must come before Commit; otherwise a cut-off
  // file could replace a good one.
  if (staged->Output().WriteFailed()) {
    throw KeyStoreError("cannot write " + name + ": " + SystemReason(staged->Output().LastError()));
  }
  staged->SetFinalPermissions(kPrivate);
  if (!staged->Commit(target.filename(), /*replace=*/true, error)) {
    throw KeyStoreError("cannot write " + name + ": " + SystemReason(error));
  }
}

void RemoveIfThere(const fs::path& path) {
  std::error_code error;
  // A missing file is no error for fs::remove: it returns false and leaves error clear.
  fs::remove(path, error);
  if (error) throw KeyStoreError("cannot remove " + path.filename().string() + ": " + SystemReason(error));
}

// Returns a view into the caller's text, so it lives no longer than that text. For "  Ann\r\n" the
// first kept index is 2 and the last is 4, which gives 3 characters; '\r' is in the set, so CRLF
// files read the same.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A name stands on a line of its own in the address book: a line break in
// it would add a line, and so a recipient, that nobody chose.
std::string CheckedName(std::string_view name) {
  const std::string_view trimmed = Trimmed(name);
  if (trimmed.empty()) throw KeyStoreError("a recipient needs a name");
  // The bytes are taken as unsigned char: as signed ones, the bytes of UTF-8 letters would be
  // negative, fall below 0x20 and be refused.
  if (std::any_of(trimmed.begin(), trimmed.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
    throw KeyStoreError("a name cannot hold line breaks or control characters");
  }
  return std::string(trimmed);
}

age::X25519Recipient ParsedRecipient(std::string_view text) {
  try {
    return age::X25519Recipient::Parse(Trimmed(text));
  } catch (const age::Error& refusal) {
    throw KeyStoreError(std::string("this is no age recipient (age1...): ") + refusal.what());
  }
}

std::vector<AddressBookEntry>::const_iterator Find(const std::vector<AddressBookEntry>& entries,
                                                   std::string_view name) {
  // Names match byte for byte, case included, and the first match wins. The iterator points into
  // entries and is void once the vector changes.
  return std::find_if(entries.begin(), entries.end(), [name](const auto& entry) { return entry.name == name; });
}

void RequireFreeName(const std::vector<AddressBookEntry>& entries, const std::string& name) {
  if (Find(entries, name) != entries.end()) {
    throw KeyStoreError("the address book has a recipient named \"" + name + "\" already");
  }
}

}  // namespace

KeyStore::KeyStore(fs::path folder) : m_folder(std::move(folder)) {}

// ---- the identity ------------------------------------------------------------

// A protected file wins over a plain one: a plain file beside it can only
// be one a removal could not finish, and is not what the user chose.
KeyStore::IdentityState KeyStore::identityState() const {
  std::error_code error;
  if (fs::exists(pathOf(kProtectedIdentityFile), error)) return IdentityState::Protected;
  if (fs::exists(pathOf(kIdentityFile), error)) return IdentityState::Plain;
  return IdentityState::None;
}

std::optional<age::X25519Recipient> KeyStore::ownRecipient() const {
  if (identityState() == IdentityState::None) return std::nullopt;
  SecretText text;
  // The recipient file is tried first, since it answers for a protected key too, without its
  // passphrase.
  if (ReadWhole(pathOf(kOwnRecipientFile), text.text)) {
    try {
      return age::ParseRecipientsFile(text.text).front();
    } catch (const age::Error& refusal) {
      throw KeyStoreError(std::string(kOwnRecipientFile) + " is damaged: " + refusal.what());
    }
  }
  // An identity file put there by hand, without its recipient beside it.
  if (identityState() == IdentityState::Plain) return identities().front().Recipient();
  // Reached with a protected key: its recipient could only be derived by opening it, and no
  // passphrase is at hand here.
  throw KeyStoreError(std::string(kOwnRecipientFile) + " is missing: open the key with its passphrase");
}

// A protected key counts as well as a plain one. Both ways of taking in a key call this before
// they write anything.
void KeyStore::requireNoIdentity() const {
  if (identityState() != IdentityState::None) {
    throw KeyStoreError("a key is kept already; export it and remove it from " + m_folder.string() +
                        " to keep another");
  }
}

age::X25519Recipient KeyStore::createIdentity() {
  requireNoIdentity();
  const age::X25519Identity identity = age::X25519Identity::Generate();
  SecretText text;
  text.text = age::IdentityFileText(identity, std::chrono::system_clock::now());
  keepIdentityText(text.text);
  return identity.Recipient();
}

age::X25519Recipient KeyStore::importIdentityFile(std::string_view text) {
  requireNoIdentity();
  std::vector<age::X25519Identity> found;
  try {
    // Parsed before anything is written, so text that is refused leaves the folder as it was. The
    // text itself is kept, not a rewritten form, which preserves its comments.
    found = age::ParseIdentityFile(text);
  } catch (const age::Error& refusal) {
    throw KeyStoreError(std::string("this is no identity file: ") + refusal.what());
  }
  keepIdentityText(text);
  return found.front().Recipient();
}

void KeyStore::keepIdentityText(std::string_view text) {
  const auto recipient = age::ParseIdentityFile(text).front().Recipient();
  // The identity goes first: if the second write fails and no recipient file exists, ownRecipient
  // can still derive the recipient from the plain identity.
  WritePrivately(pathOf(kIdentityFile), text);
  WritePrivately(pathOf(kOwnRecipientFile), recipient.Encode() + "\n");
}

// Returns the identity file's text in the clear from either form. The passphrase is ignored for a
// plain key; callers must put the result into a SecretText to have it wiped.
std::string KeyStore::identityText(std::string_view passphrase) const {
  SecretText stored;
  switch (identityState()) {
    case IdentityState::None:
      throw KeyStoreError("no key is kept yet");
    case IdentityState::Plain:
      ReadWhole(pathOf(kIdentityFile), stored.text);
      return std::exchange(stored.text, {});
    case IdentityState::Protected:
      break;
  }
  // An empty passphrase means none was given, so the caller gets the error that leads to asking
  // for one, before the file is read.
  if (passphrase.empty()) throw WrongPassphraseError("the key is protected: its passphrase is needed");
  if (!ReadWhole(pathOf(kProtectedIdentityFile), stored.text)) throw KeyStoreError("no key is kept yet");
  const std::string damaged = std::string(kProtectedIdentityFile) + " is damaged: ";
  try {
    MemorySource source(stored.text.data(), stored.text.size());
    age::FileReader reader(source);
    const age::FileKey key = reader.Unwrap(passphrase);
    SecretText plain;
    // Room for 4096 bytes up front, so a text up to that size is collected without SecretSink
    // having to move it.
    plain.text.reserve(4096);
    SecretSink sink(plain.text);
    // The text is handed out only if the whole payload opened; otherwise plain wipes whatever had
    // reached it. This KeyStoreError is not an age::Error, so it passes the handler below
    // unchanged.
    if (reader.OpenPayload(sink, key) != PayloadStatus::Ok) throw KeyStoreError(damaged + "its payload does not open");
    return std::exchange(plain.text, {});
  } catch (const age::Error& refusal) {
    if (refusal.problem() == age::Problem::WrongPassphrase) {
      throw WrongPassphraseError("the passphrase does not open the key");
    }
    throw KeyStoreError(damaged + refusal.what());
  }
}

std::vector<age::X25519Identity> KeyStore::identities(std::string_view passphrase) const {
  SecretText text;
  text.text = identityText(passphrase);
  try {
    return age::ParseIdentityFile(text.text);
  } catch (const age::Error& refusal) {
    throw KeyStoreError(std::string("the kept key is damaged: ") + refusal.what());
  }
}

// The exported text is in the clear even when the kept key is protected, and importIdentityFile
// takes it back.
void KeyStore::exportIdentityFile(const fs::path& target, std::string_view passphrase) const {
  SecretText text;
  text.text = identityText(passphrase);
  WritePrivately(target, text.text);
}

void KeyStore::protect(std::string_view passphrase) {
  if (identityState() != IdentityState::Plain) throw KeyStoreError("there is no unprotected key to protect");
  if (passphrase.empty()) throw KeyStoreError("the passphrase cannot be empty");
  SecretText plain;
  // The state is Plain here, so identityText needs no passphrase.
  plain.text = identityText({});
  MemorySource source(plain.text.data(), plain.text.size());
  MemorySink sealed;
  const auto status = age::SealFile(source, sealed, age::Recipients::Passphrase(passphrase), age::Encoding::Binary);
  if (status != PayloadStatus::Ok) throw KeyStoreError("the key could not be sealed");
  // The sealed file must be complete before the plain one goes, or a failure between the two steps
  // would lose the key. With both present, identityState answers Protected.
  WritePrivately(pathOf(kProtectedIdentityFile),
                 std::string_view(reinterpret_cast<const char*>(sealed.bytes.data()), sealed.bytes.size()));
  RemoveIfThere(pathOf(kIdentityFile));
}

void KeyStore::removeProtection(std::string_view passphrase) {
  if (identityState() != IdentityState::Protected) throw KeyStoreError("the key is not protected");
  SecretText plain;
  plain.text = identityText(passphrase);
  // The same order as in protect: write first, remove second. If it stops in between, the state is
  // still Protected and the passphrase still opens the key.
  WritePrivately(pathOf(kIdentityFile), plain.text);
  RemoveIfThere(pathOf(kProtectedIdentityFile));
}

// ---- the address book --------------------------------------------------------

// A recipient's name is the comment line right above it; one without such a
// line (added to the file by hand) is named by its own text.
std::vector<AddressBookEntry> KeyStore::addressBook() const {
  SecretText file;
  // No file yet means an empty book, not an error.
  if (!ReadWhole(pathOf(kAddressBookFile), file.text)) return {};
  std::vector<AddressBookEntry> entries;
  // The latest comment line, waiting for the recipient line below it; of several comment lines in
  // a row the last one counts.
  std::optional<std::string> name;
  std::string_view rest = file.text;
  for (int lineNumber = 1; !rest.empty(); ++lineNumber) {
    const auto end = rest.find('\n');
    const std::string_view line = Trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.empty()) {
      // A blank line breaks the link between a comment and a recipient, which keeps the file's
      // header from naming the first entry.
      name.reset();
    } else if (line.front() == '#') {
      name = std::string(Trimmed(line.substr(1)));
    } else {
      try {
        auto recipient = age::X25519Recipient::Parse(line);
        entries.push_back({name && !name->empty() ? *name : std::string(line), std::move(recipient)});
      } catch (const age::Error& refusal) {
        // One bad line fails the whole read, so the add, rename and remove calls stop before they
        // rewrite the file, and the line stays there to be mended.
        throw KeyStoreError(std::string(kAddressBookFile) + ", line " + std::to_string(lineNumber) + ": " +
                            refusal.what());
      }
      // A name serves one recipient: a second recipient line straight below the first is named by
      // its own text.
      name.reset();
    }
  }
  return entries;
}

// Rebuilds the file from the entries alone, so other comments added by hand do not survive a
// change. The blank line before each name is what addressBook relies on.
void KeyStore::writeAddressBook(const std::vector<AddressBookEntry>& entries) const {
  std::string text = kAddressBookHeader;
  for (const auto& entry : entries) text += "\n# " + entry.name + "\n" + entry.recipient.Encode() + "\n";
  WritePrivately(pathOf(kAddressBookFile), text);
}

// All checks run before the write, so a refused recipient leaves the file untouched. Both the name
// and the recipient must be new to the book.
void KeyStore::addRecipient(std::string_view name, std::string_view recipientText) {
  const std::string checked = CheckedName(name);
  auto recipient = ParsedRecipient(recipientText);
  auto entries = addressBook();
  RequireFreeName(entries, checked);
  const auto same = std::find_if(entries.begin(), entries.end(),
                                 [&](const auto& entry) { return entry.recipient == recipient; });
  if (same != entries.end()) {
    throw KeyStoreError("this recipient is in the address book already, as \"" + same->name + "\"");
  }
  entries.push_back({checked, std::move(recipient)});
  writeAddressBook(entries);
}

void KeyStore::renameRecipient(std::string_view name, std::string_view newName) {
  const std::string checked = CheckedName(newName);
  auto entries = addressBook();
  const auto found = Find(entries, name);
  if (found == entries.end()) throw KeyStoreError("the address book has no recipient named \"" + std::string(name) + "\"");
  // Must come before RequireFreeName, which would find this very entry and refuse a rename to the
  // same name.
  if (found->name == checked) return;
  RequireFreeName(entries, checked);
  // Find gives a const iterator, so the entry is changed through its index; it keeps its place in
  // the order.
  entries[found - entries.begin()].name = checked;
  writeAddressBook(entries);
}

void KeyStore::removeRecipient(std::string_view name) {
  auto entries = addressBook();
  const auto found = Find(entries, name);
  if (found == entries.end()) throw KeyStoreError("the address book has no recipient named \"" + std::string(name) + "\"");
  entries.erase(found);
  writeAddressBook(entries);
}

}  // namespace quillock
