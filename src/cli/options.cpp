/*
 * Turns the arguments of quillock-cli into an Options value, or throws a UsageError whose text
 * main prints. ParseOptions looks up the command first, because the command decides which options
 * are accepted, then goes through the remaining arguments in order. A path is stored; an option
 * gets its long name, is checked by Allowed, takes a value if TakesValue says so, and is written
 * into Options by Apply. Rules that involve several options or the paths are checked after the
 * loop, so they do not depend on the order of typing. Whether a path exists or a recipient is
 * valid is not tested here.
 */
#include "cli/options.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "aead/derivation.h"
#include "jobs/algorithms.h"
#include "platform/text_path.h"

namespace quillock::cli {
namespace {

// The keys are views of string literals, which live as long as the program. The match is exact and
// case-sensitive: "--version" is found, while "version" or "Encrypt" ends as an unknown command.
const std::map<std::string_view, Command> kCommands = {
    {"encrypt", Command::Encrypt},       {"decrypt", Command::Decrypt},
    {"shred", Command::Shred},           {"clean", Command::Clean},
    {"info", Command::Info},             {"keygen", Command::Keygen},
    {"algorithms", Command::Algorithms}, {"selftest", Command::SelfTest},
    {"help", Command::Help},             {"--help", Command::Help},
    {"-h", Command::Help},               {"--version", Command::Version},
};

// Exact lower-case words only. An empty value, as from "--source=", matches none of them and is
// refused like a misspelt one.
SourceFileAction ParseSourceAction(std::string_view text) {
  if (text == "leave") return SourceFileAction::Leave;
  if (text == "delete") return SourceFileAction::Delete;
  if (text == "shred") return SourceFileAction::Shred;
  // The value is quoted as typed; main escapes the whole message before printing it, so no
  // escaping is needed here.
  throw UsageError{"unknown source action \"" + std::string(text) + "\" (leave, delete or shred)"};
}

// Only the name is turned into a level here; the memory and passes behind each level are not set
// in this function.
KeyStrength ParseKeyStrength(std::string_view text) {
  if (text == "interactive") return KeyStrength::Interactive;
  if (text == "moderate") return KeyStrength::Moderate;
  if (text == "sensitive") return KeyStrength::Sensitive;
  throw UsageError{"unknown key strength \"" + std::string(text) +
                   "\" (interactive, moderate or sensitive)"};
}

// A whole number from low to high, the option named when it is not one.
std::uint32_t ParseCount(std::string_view option, const std::string& text, std::uint32_t low,
                         std::uint32_t high) {
  // Held in 64 bits so that the range check sees the number as typed. In 32 bits 4294967304 would
  // wrap round to 8 and could pass as valid.
  std::uint64_t value = 0;
  // At most ten digits, so the largest text, 9999999999, fits 64 bits and std::stoull cannot
  // throw. Checking each character also refuses "-5", "+5", " 5" and "5x", which std::stoull alone
  // would accept in full or in part. Leading zeros are fine within the ten: "0064" is 64.
  const bool digits = !text.empty() && text.size() <= 10 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  // Converted only after the check: std::stoull throws its own exception on text without a number,
  // and main catches only UsageError around the parsing.
  if (digits) value = std::stoull(text);
  // Both bounds are included. With 1 to 64, "64" passes, while "0", "65" and "abc" all get the
  // same message.
  if (!digits || value < low || value > high)
    throw UsageError{"--" + std::string(option) + " takes a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high) + ", not \"" + text + "\""};
  // The cast loses nothing, since value is no larger than high, which is itself 32 bits wide.
  return std::uint32_t(value);
}

// Says whether a command accepts an option, by its long name. ParseOptions asks before it looks
// for a value, so a refused option never consumes the argument after it. A new option needs a line
// here and a branch in Apply, an entry in TakesValue if it has a value, and one in LongName if it
// has a letter.
bool Allowed(Command command, std::string_view option) {
  // Encrypt and decrypt share most of their options, so the pair is named once.
  const bool job = command == Command::Encrypt || command == Command::Decrypt;
  if (option == "overwrite") return job;
  if (option == "force") return job || command == Command::Shred;
  if (option == "kdf") return command == Command::Encrypt;
  if (option == "quiet") return job || command == Command::Shred;
  if (option == "recursive") return job || command == Command::Shred || command == Command::Clean;
  if (option == "source" || option == "password-file") return job;
  if (option == "algorithm" || option == "keep-date" || option == "hidden")
    return command == Command::Encrypt;
  if (option == "yes") return command == Command::Shred;
  if (option == "recipient" || option == "recipients-file" || option == "armor") return command == Command::Encrypt;
  if (option == "identity") return command == Command::Decrypt;
  // For a job the output makes it a stream, which CheckStream then examines; for keygen it is
  // simply a file name, and CheckStream is not reached.
  if (option == "output") return job || command == Command::Keygen;
  if (option == "public") return command == Command::Keygen;
  // These two commands read headers made elsewhere, which may ask for any amount of work. Encrypt
  // sets its own cost with --kdf instead.
  if (option == "max-kdf-memory" || option == "max-kdf-passes")
    return command == Command::Decrypt || command == Command::Info;
  // Long names that exist nowhere end here too, so "--foo" is reported as not applying to the
  // command. Help, version, algorithms and selftest accept no option at all, apart from the help
  // request ParseOptions handles earlier.
  return false;
}

// Short options map to their long names.
std::string_view LongName(char c) {
  // Case matters: 'r' is recursive and 'R' is recipients-file. The literals outlive the call, so
  // returning views of them is fine.
  switch (c) {
    case 'a': return "algorithm";
    case 's': return "source";
    case 'r': return "recursive";
    case 'q': return "quiet";
    // Not reached for keygen, where ParseOptions has already read -y as "public".
    case 'y': return "yes";
    case 'h': return "help";
    case 'R': return "recipients-file";
    case 'i': return "identity";
    case 'o': return "output";
    // Empty means there is no such letter. ParseOptions tests for it and reports an unknown
    // option.
    default: return "";
  }
}

// Must agree with the branches of Apply that use value. A name missing here would reach Apply with
// an empty value when written as "--name value", and the value would be taken as a path.
bool TakesValue(std::string_view name) {
  return name == "algorithm" || name == "source" || name == "password-file" || name == "kdf" ||
         name == "max-kdf-memory" || name == "max-kdf-passes" || name == "recipient" ||
         name == "recipients-file" || name == "identity" || name == "output";
}

// Writes one accepted option into options. There is no final else: a name that Allowed accepts but
// no branch handles would be dropped without a word. When an option is repeated, the last single
// value wins, while recipients, recipients files and identity files add up.
void Apply(Options& options, std::string_view name, const std::string& value) {
  // Tested before the algorithm table, because age is a separate file format marked by its own
  // flag. algorithmIndex keeps its value, so code that uses it has to look at age first, as
  // CheckStream does.
  if (name == "algorithm" && (value == "age" || value == "AGE")) {
    options.age = true;
  } else if (name == "algorithm") {
    const auto index = ParseAlgorithmName(value);
    // The message quotes the value as typed and points to the command that lists the names.
    if (!index) throw UsageError{"unknown algorithm \"" + value + "\" (see quillock-cli algorithms)"};
    options.algorithmIndex = *index;
  } else if (name == "kdf") {
    options.strength = ParseKeyStrength(value);
  } else if (name == "max-kdf-memory") {
    // The range is checked before KdfLimitFrom is called, because its result is dereferenced
    // without a test on the next line.
    const auto mib = ParseCount(name, value, aead::kMinLimitMemoryMiB, aead::kMaxLimitMemoryMiB);
    // The passes already in kdfLimit are carried over, so --max-kdf-memory and --max-kdf-passes
    // can come in either order without undoing each other.
    options.kdfLimit = *aead::KdfLimitFrom(mib, options.kdfLimit.passes);
  } else if (name == "max-kdf-passes") {
    const auto passes = ParseCount(name, value, aead::kMinLimitPasses, aead::kMaxLimitPasses);
    // The limit holds its memory in KiB while KdfLimitFrom takes MiB, hence the division: 4194304
    // KiB goes back in as 4096. Without it the memory figure would be 1024 times too large.
    options.kdfLimit = *aead::KdfLimitFrom(options.kdfLimit.memoryKiB / 1024, passes);
  } else if (name == "overwrite") {
    options.overwrite = true;
  } else if (name == "force") {
    options.force = true;
  } else if (name == "source") {
    options.sourceAction = ParseSourceAction(value);
  } else if (name == "password-file") {
    // Arguments arrive as UTF-8 from main, so every path goes through this conversion; building a
    // path straight from the bytes could garble names on Windows.
    options.passwordFile = platform::PathFromUtf8(value);
  } else if (name == "keep-date") {
    options.keepDate = true;
  } else if (name == "hidden") {
    options.hidden = true;
  } else if (name == "recursive") {
    options.recursive = true;
  } else if (name == "quiet") {
    options.quiet = true;
  } else if (name == "yes") {
    options.yes = true;
  } else if (name == "recipient") {
    // Kept as text and not examined here, so a malformed recipient is not reported by the parser.
    options.recipients.push_back(value);
    // A recipient implies the age format. That is why --armor works without "-a age", and why
    // CheckStream does not ask for the aead algorithm in this case.
    options.age = true;
  } else if (name == "recipients-file") {
    options.recipientsFiles.push_back(platform::PathFromUtf8(value));
    options.age = true;
  } else if (name == "armor") {
    options.armor = true;
  } else if (name == "identity") {
    // Leaves age alone: that flag chooses what encrypt writes, and identities belong to decrypt
    // only.
    options.identityFiles.push_back(platform::PathFromUtf8(value));
  } else if (name == "output") {
    options.output = platform::PathFromUtf8(value);
  } else if (name == "public") {
    options.publicKey = true;
  }
}

// Without -y no path is accepted, with it none or one. The count is tested first, so two files get
// the "at most one" message whether or not -y was given.
void CheckKeygen(const Options& options) {
  if (options.paths.size() > 1) throw UsageError{"keygen takes at most one identity file (with -y)"};
  if (!options.publicKey && !options.paths.empty()) throw UsageError{"keygen takes no files (-y reads one)"};
}

// Runs for every command that gets past the path checks. For commands other than encrypt it has no
// effect, since Allowed keeps their armor and recipients unset.
void CheckAgeOptions(const Options& options) {
  if (options.armor && !options.age)
    throw UsageError{"--armor applies to age files (--recipient, --recipients-file or -a age)"};
  // Both could be typed together, as each is allowed for encrypt. Refusing the pair avoids leaving
  // the user to think the password also opens the file.
  if (options.ToRecipients() && options.passwordFile)
    throw UsageError{"an age file for recipients takes no password (--password-file)"};
}

// One input for -o, and "-" alone; a stream has no source to leave, delete
// or shred, and no folder to walk.
void CheckStream(const Options& options) {
  // The comparison is by the text of the path, so a file really named "-" can still be given as
  // "./-".
  const bool standardInput =
      std::any_of(options.paths.begin(), options.paths.end(), [](const auto& path) { return path == "-"; });
  // Must come before the Streamed test: Streamed recognises "-" only when it is the sole path, so
  // "- a.txt" would otherwise pass as an ordinary job with a file called "-".
  if (standardInput && options.paths.size() > 1) throw UsageError{"\"-\" (standard input) must be the only input"};
  if (options.output && options.paths.size() > 1) throw UsageError{"-o takes a single input"};
  // Everything below concerns streams only. A job in place may delete its sources, walk folders
  // and use the legacy formats.
  if (!options.Streamed()) return;
  if (options.sourceAction != SourceFileAction::Leave || options.recursive || options.keepDate || options.hidden)
    throw UsageError{"-o and \"-\" write one stream: -s, -r, --keep-date and --hidden do not apply"};
  // Only encrypt is asked, because decrypt has no algorithm option and its algorithmIndex still
  // holds the default.
  if (options.command == Command::Encrypt && !options.age && options.algorithmIndex != kAuthenticatedIndex)
    throw UsageError{"-o and \"-\" write age files and aead containers; the legacy formats are written in place"};
  // The password cannot be read from standard input when the data comes that way. Recipients make
  // a password unnecessary for encrypt, as identity files do for decrypt. "decrypt -i key -"
  // passes; "decrypt -" alone is refused. Shred, clean and info accept none of these options, so
  // for them "-" always ends here.
  if (standardInput && !options.ToRecipients() && !options.passwordFile &&
      (options.command == Command::Encrypt || options.identityFiles.empty()))
    throw UsageError{"standard input carries the data: give the password with --password-file"};
}

}  // namespace

// Expects the program name in argv[0] and the command in argv[1]. The result is returned only when
// every check for its command has passed, or when help was asked for.
Options ParseOptions(int argc, char** argv) {
  Options options;
  if (argc < 2) throw UsageError{"no command given"};
  const auto found = kCommands.find(argv[1]);
  if (found == kCommands.end()) throw UsageError{"unknown command \"" + std::string(argv[1]) + "\""};
  options.command = found->second;

  // Set by "--" and never cleared, so "shred -- -r" names a file called "-r".
  bool onlyPaths = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // The empty test comes before arg[0] is looked at. An empty argument counts as a path, and so
    // does "-", which stands for standard input even after "--".
    if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
      options.paths.push_back(platform::PathFromUtf8(arg));
      continue;
    }
    if (arg == "--") {
      onlyPaths = true;
      continue;
    }
    // Returns at once, so "encrypt --help" works without any files. Arguments are read from left
    // to right, though: a wrong option before it is still reported, and "-o --help" takes it as
    // the output name.
    if (arg == "--help" || arg == "-h") {
      options.command = Command::Help;
      return options;
    }
    std::string name, value;
    bool hasValue = false;
    // True only when "--" stands at the very start; searching backwards from position 0 avoids
    // scanning the rest of the argument.
    if (arg.rfind("--", 0) == 0) {
      name = arg.substr(2);
      // Split at the first "=", so "--output=a=b" gives the name "output" and the value "a=b". The
      // value is copied before the name is cut short, as the cut would discard it.
      if (const auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        // Remembered apart from the value, so that "--output=" counts as having an empty value and
        // does not take the next argument.
        hasValue = true;
      }
    } else if (arg == "-y" && options.command == Command::Keygen) {
      // Has to come before the LongName branch, which would make it "yes", an option Allowed
      // refuses for keygen.
      name = "public";  // as age's key generator spells it
    } else if (arg.size() == 2 && !LongName(arg[1]).empty()) {
      // Exactly one letter after the dash: "-rq" and "-oFILE" are unknown options, and must be
      // written "-r -q" and "-o FILE".
      name = LongName(arg[1]);
    } else {
      throw UsageError{"unknown option \"" + arg + "\""};
    }
    if (!Allowed(options.command, name))
      throw UsageError{"option \"" + arg + "\" does not apply to this command"};
    if (TakesValue(name) && !hasValue) {
      // Checked before the index moves on, so an option at the end of the line never reads past
      // the arguments.
      if (i + 1 >= argc) throw UsageError{"option \"" + arg + "\" needs a value"};
      // The next argument is taken whatever it looks like, which lets "-o -" name standard output.
      // Moving i on keeps the loop from reading the value again as a path.
      value = argv[++i];
    }
    Apply(options, name, value);
  }
  // Leaves before the path and stream checks: keygen may have no path or one, and its -o would
  // otherwise count as a stream with rules that do not fit it.
  if (options.command == Command::Keygen) {
    CheckKeygen(options);
    return options;
  }
  // What remains outside this list is help, version, algorithms and selftest, for which a path is
  // a mistake and not something to ignore.
  const bool needsPaths = options.command == Command::Encrypt || options.command == Command::Decrypt ||
                          options.command == Command::Shred || options.command == Command::Clean ||
                          options.command == Command::Info;
  // The checks below can rely on this: a command that works on files has at least one path, and
  // RunStream takes the first without testing.
  if (needsPaths && options.paths.empty()) throw UsageError{"no files given"};
  if (!needsPaths && !options.paths.empty()) throw UsageError{"this command takes no files"};
  CheckAgeOptions(options);
  CheckStream(options);
  return options;
}

// Returns a literal that lives as long as the program; main prints it with fputs, so a percent
// sign would need no doubling. Defaults and ranges are written out by hand, while the parser takes
// its bounds from constants, so both must change together. A closing parenthesis directly followed
// by a double quote would end the raw string early.
const char* UsageText() {
  return R"(Usage:
  quillock-cli encrypt [-a|--algorithm A] [--kdf interactive|moderate|sensitive]
                       [--recipient age1...]... [-R|--recipients-file F]... [--armor]
                       [-s|--source leave|delete|shred] [--keep-date] [--hidden]
                       [-r|--recursive] [--overwrite] [--force] [--password-file F]
                       [-o|--output PATH] [-q|--quiet] PATH...|-
  quillock-cli decrypt [-i|--identity F]... [-s|--source leave|delete|shred]
                       [-r|--recursive] [--overwrite] [--force] [--password-file F]
                       [--max-kdf-memory MiB] [--max-kdf-passes N] [-o|--output PATH]
                       [-q|--quiet] PATH...|-
  quillock-cli keygen [-o|--output FILE]
  quillock-cli keygen -y [FILE]
  quillock-cli shred [-r|--recursive] [-y|--yes] [--force] PATH...
  quillock-cli clean [-r|--recursive] PATH...
  quillock-cli info [--max-kdf-memory MiB] [--max-kdf-passes N] PATH...
  quillock-cli algorithms
  quillock-cli selftest
  quillock-cli --help | --version

A is an index 0 to 13 or a name: aead (the default: AES-256 GCM with a key from
Argon2id, authenticated), or one of the legacy formats blowfish, twofish, cast256,
ice, mars, misty1, rc2, rc4, rc6, rijndael (also aes), tea, serpent, 3des (any letter
case). A legacy container holds the digest its key is made from: anyone with the file
can decrypt it without the password. Use them only to exchange files with programs
that need them.

age files (the age format, c2sp.org/age) are for sharing: --recipient age1...
(repeatable) and -R F (a recipients file: one recipient a line, "#" comments) encrypt
to people's public keys, and -a age to the password as an age passphrase (scrypt);
--armor writes them as text. X gives X.age; decrypting X.age gives X, and a file is
known as an age file by its first line whatever its name (another name gets ".dec").
decrypt -i F (repeatable) reads an identity file; one kept under a passphrase asks
for it. With -i no password is asked: a passphrase file then needs --password-file.
keygen writes a new identity file (mode 0600, to standard output without -o) and
prints its public key; keygen -y prints the public key of an identity file.
-o PATH writes the single input's output to PATH ("-": standard output); an input
"-" is standard input (then the password comes from --password-file). Such a stream
is an age file or an aead container (the legacy formats are written and read in
place only): tar c dir | quillock-cli encrypt --recipient age1... - > dir.tar.age

--kdf sets how hard the aead key derivation works: interactive (64 MiB, 2 passes),
moderate (256 MiB, 3 passes; the default) or sensitive (1 GiB, 4 passes).

An aead header says how much work its key derivation takes, and anyone can change
that without the password. To decrypt, a header may ask for at most 2048 MiB and
8 passes (twice the sensitive strength); a file asking for more is named and skipped
before any work. --max-kdf-memory MiB (8 to 4096) and --max-kdf-passes N (1 to 64)
raise or lower that limit: raise it only for a file you trust.

The source file action defaults to leave. Without -r a folder is reported and skipped;
with it, folders expand to the files inside them. Symbolic links and anything but
regular files are skipped; each is named. An output name that is taken (X.enc, X.dec)
skips the file unless --overwrite is given; with -s shred the output is first given a
name of its own beside the source, X.enc or, when that is taken, the first free of
"X (2).enc", "X (3).enc", ..., so that it is never out of sight while the source is
overwritten. A file with more than one name (hard link) is skipped when
its source would be deleted or shredded, unless --force is given: its bytes stay
readable under the other names.

Every output is written under a hidden staging name (.quillock-....tmp) and named
once it is complete. A job that was interrupted can leave one behind; every job names
those it meets ("left by an interrupted job"), and clean removes them from the folders
given (with -r, from the folders below them too), or the ones named, unless a running
job is still writing one.

Shredding overwrites a file's bytes three times where they lie now, then deletes it.
A file another program has open is not shredded. With -r, a folder is removed once its
files are gone; one that still holds anything is named with what it holds.
It cannot reach copies the device or the file system keep elsewhere: SSD wear
levelling, copy-on-write and journaling file systems, snapshots and backups.
Encrypting a file that was never stored in plain text is the only sure protection.

The password is never taken from the command line: --password-file F reads its first
line (a leading UTF-8 byte-order mark is dropped); otherwise a terminal is asked (twice
to encrypt), or the first line of standard input is read. A password file that is a
folder or cannot be read is a usage error. To encrypt with aead the password must be
valid UTF-8. A password that is easy to guess is named as such on standard error
(encryption goes on).

Ctrl-C stops the job at once, also during the key derivation, and removes the
unfinished output.

Exit status: 0 every file was processed, 1 some were skipped or failed (each is
named), 2 usage error or a failure that stopped the job.
)";
}

}  // namespace quillock::cli
