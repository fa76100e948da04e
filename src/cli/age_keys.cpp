/*
 * Turns the command line's key options into checked, re-encoded key strings, and makes or inspects
 * identity files for keygen. Files and standard input are read by one size-limited reader;
 * identities then pass through IdentitiesIn, which first opens a file that is itself encrypted.
 * Errors from the age layer are caught where the file or recipient is known and become a KeyError
 * with that name in its text.
 */
#include "cli/age_keys.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "age/age_file.h"
#include "age/key_files.h"
#include "base/printable_text.h"
#include "base/secure_wipe.h"
#include "cli/commands.h"
#include "cli/password.h"
#include "jobs/job_steps.h"
#include "platform/staged_file.h"

namespace quillock::cli {
namespace fs = std::filesystem;

namespace {

// No key file is anywhere near this; a larger one is no key file.
constexpr std::size_t kMostKeyFileBytes = std::size_t(1) << 20;

// A string of secret text, wiped when it goes.
struct SecretText {
  std::string text;
  ~SecretText() { SecureFill(text.data(), text.size(), 0); }
};

std::string ReadAll(std::istream& in, const std::string& name) {
  std::string text;
  char buffer[4096];
  // The last read usually comes up short and fails while still delivering bytes, so gcount keeps
  // the loop going for them: 5000 bytes arrive as 4096, then 904.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, std::size_t(in.gcount()));
    // Checked after each piece, so an endless input is given up at most 4096 bytes past the limit.
    if (text.size() > kMostKeyFileBytes) throw KeyError{name + ": too large for a key file"};
  }
  return text;
}

std::string ReadKeyFile(const fs::path& path) {
  if (path == "-") return ReadAll(std::cin, "standard input");
  std::ifstream in(path, std::ios::binary);
  // On some systems a folder opens as a stream and fails only when read, so it is ruled out here.
  if (!in || fs::is_directory(path)) throw KeyError{Shown(path) + ": cannot be read"};
  return ReadAll(in, Shown(path));
}

// An identity file kept as an age file under a passphrase: opened in
// memory with the passphrase asked for, as age's tools do.
std::string OpenProtectedIdentityFile(const std::string& sealed, const fs::path& path) {
  MemorySource source(sealed.data(), sealed.size());
  try {
    age::FileReader reader(source);
    if (reader.Needs() != age::Need::Passphrase)
      throw KeyError{Shown(path) + ": an age file for keys is no identity file"};
    std::fprintf(stderr, "The identity file %s is kept under a passphrase.\n", Shown(path).c_str());
    SecretText passphrase{ReadPassword(std::nullopt, false)};
    const age::FileKey key = reader.Unwrap(passphrase.text);
    MemorySink plain;
    if (reader.OpenPayload(plain, key) != PayloadStatus::Ok) throw KeyError{Shown(path) + ": damaged"};
    std::string text(plain.bytes.begin(), plain.bytes.end());
    SecureFill(plain.bytes.data(), plain.bytes.size(), 0);
    return text;
  } catch (const age::Error& e) {
    throw KeyError{Shown(path) + ": " + e.what()};
  } catch (const PasswordError& e) {
    throw KeyError{e.message};
  }
}

std::vector<age::X25519Identity> IdentitiesIn(const fs::path& path) {
  SecretText text{ReadKeyFile(path)};
  // The content, not the file's name, decides whether a passphrase is asked for; a plain identity
  // file goes straight to the parser.
  if (age::Recognise(reinterpret_cast<const std::uint8_t*>(text.text.data()), text.text.size()))
    text.text = OpenProtectedIdentityFile(text.text, path);
  try {
    return age::ParseIdentityFile(text.text);
  } catch (const age::Error& e) {
    throw KeyError{Shown(path) + ": " + e.what()};
  }
}

}  // namespace

std::vector<std::string> ReadRecipients(const Options& options) {
  std::vector<std::string> recipients;
  for (const std::string& text : options.recipients) {
    try {
      // Parsing here lets a mistyped recipient fail with its own text in the message, and encoding
      // again gives every recipient the same written form.
      recipients.push_back(age::X25519Recipient::Parse(text).Encode());
    } catch (const age::Error& e) {
      throw KeyError{"the recipient \"" + Printable(text) + "\" cannot be used: " + e.what()};
    }
  }
  for (const fs::path& path : options.recipientsFiles) {
    try {
      // ReadKeyFile's own KeyError already names its source and passes through; only parse errors
      // gain the path below.
      for (const auto& recipient : age::ParseRecipientsFile(ReadKeyFile(path)))
        recipients.push_back(recipient.Encode());
    } catch (const age::Error& e) {
      throw KeyError{Shown(path) + ": " + e.what()};
    }
  }
  return recipients;
}

std::vector<std::string> ReadIdentities(const Options& options) {
  std::vector<std::string> identities;
  for (const fs::path& path : options.identityFiles)
    for (const auto& identity : IdentitiesIn(path)) identities.push_back(identity.Encode());
  return identities;
}

namespace {

int PrintRecipients(const Options& options) {
  const fs::path path = options.paths.empty() ? fs::path("-") : options.paths.front();
  try {
    for (const auto& identity : IdentitiesIn(path)) std::printf("%s\n", identity.Recipient().Encode().c_str());
  } catch (const KeyError& e) {
    std::fprintf(stderr, "quillock-cli: %s\n", Printable(e.message).c_str());
    return kExitFailed;
  }
  return kExitDone;
}

// The new identity file takes its name only once complete, private from
// the start, and never in place of another file.
bool WriteIdentityFile(const fs::path& path, const std::string& text) {
  // One error variable serves creation, writing and committing, so the message at the end covers
  // whichever step failed.
  std::error_code error;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  auto staged = platform::StagedFile::Create(folder, error);
  if (staged) {
    staged->SetFinalPermissions(0600);
    staged->Output().Write(text.data(), text.size());
    // The result of Write is not looked at; a failed write shows here, before Commit could give a
    // partial file its name.
    if (staged->Output().WriteFailed()) error = staged->Output().LastError();
    else if (staged->Commit(path.filename(), false, error)) return true;
  }
  std::fprintf(stderr, "quillock-cli: %s: %s\n", Shown(path).c_str(),
               error == std::errc::file_exists ? "exists already; a key file is never replaced"
                                               : ReasonOf(error).c_str());
  return false;
}

}  // namespace

int RunKeygen(const Options& options) {
  if (options.publicKey) return PrintRecipients(options);
  const age::X25519Identity identity = age::X25519Identity::Generate();
  SecretText text{age::IdentityFileText(identity, std::chrono::system_clock::now())};
  if (!options.output || *options.output == "-") {
    std::fwrite(text.text.data(), 1, text.text.size(), stdout);
    // fwrite may only fill the buffer; the flush is what shows a full disk, so its result sets the
    // exit status.
    return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
  }
  if (!WriteIdentityFile(*options.output, text.text)) return kExitFailed;
  // Printed only once the file has its name, so no public key is announced for an identity that
  // was not kept.
  std::fprintf(stderr, "Public key: %s\n", identity.Recipient().Encode().c_str());
  return kExitDone;
}

}  // namespace quillock::cli
