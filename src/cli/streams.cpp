/*
 * Encrypts or decrypts a single input as one stream, from a file or standard input to a file or
 * standard output. RunStream opens the input, then the output, and hands both to Stream, which
 * runs the payload, checks its status and finishes the output. An output file gets its name only
 * in that last step, after everything before it has succeeded. Failures travel as exceptions to
 * RunStream, which turns them into one line on standard error and an exit status.
 */
#include "cli/streams.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "base/printable_text.h"
#include "cli/commands.h"
#include "jobs/job_steps.h"
#include "jobs/stream_job.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/staged_file.h"

namespace quillock::cli {
namespace fs = std::filesystem;

namespace {

class StandardInput final : public ByteSource {
 public:
  // A short count means either the end or an error, and fread does not tell which; Failed answers
  // that afterwards.
  std::size_t Read(void* buffer, std::size_t count) override { return std::fread(buffer, 1, count, stdin); }
  bool Failed() const { return std::ferror(stdin) != 0; }
};

class StandardOutput final : public ByteSink {
 public:
  // Bytes may stay in the stdio buffer after a successful return, so a write error can surface as
  // late as the flush in Finish.
  std::size_t Write(const void* buffer, std::size_t count) override { return std::fwrite(buffer, 1, count, stdout); }
};

// What the stream is read from: standard input, or a file with the size it
// had when it was opened.
struct Input {
  // Null means standard input; Source and Stream both go by this.
  std::unique_ptr<platform::File> file;
  StandardInput standard;
  std::optional<std::uint64_t> size;
  // The cast gives both branches the same type. The reference points into this object, which must
  // outlive its use.
  ByteSource& Source() { return file ? static_cast<ByteSource&>(*file) : standard; }
};

// For "-" both file and size stay empty, as the length of standard input is not known in advance.
Input OpenInput(const fs::path& path) {
  Input input;
  if (path == "-") return input;
  std::error_code error;
  input.file = platform::File::Open(path, platform::Access::Read, platform::Share::Read,
                                    platform::Disposition::OpenExisting, error);
  if (!input.file) throw FileNotDone(ReasonOf(error));
  input.size = input.file->Size();
  return input;
}

// Where the stream goes: standard output, or a file staged in the folder
// -o names and given its name only once complete.
struct Output {
  // Null means standard output, by the same rule as the file in Input.
  std::unique_ptr<platform::StagedFile> staged;
  StandardOutput standard;
  ByteSink& Sink() { return staged ? static_cast<ByteSink&>(staged->Output()) : standard; }
};

Output OpenOutput(const Options& options) {
  Output output;
  if (!options.output || *options.output == "-") return output;
  // A bare name such as "x.age" has an empty parent path, so the current folder is named
  // explicitly; "out/x.age" gives "out".
  const fs::path folder = options.output->has_parent_path() ? options.output->parent_path() : fs::path(".");
  std::error_code error;
  output.staged = platform::StagedFile::Create(folder, error);
  if (!output.staged) throw FileNotDone("its output cannot be created in " + Shown(folder) + ": " + ReasonOf(error));
  return output;
}

// Call only after the payload ended with Ok, since Commit makes the file visible under its final
// name.
void Finish(Output& output, const Options& options) {
  if (!output.staged) {
    // The flush pushes out what fwrite still held, so a full disk or a closed pipe is reported
    // here and not taken for success.
    if (std::fflush(stdout) != 0) throw FileNotDone("standard output cannot be written");
    return;
  }
  // Tested before Commit, so that an output with lost writes is not given the final name.
  if (output.staged->Output().WriteFailed()) throw FileNotDone(ReasonOf(output.staged->Output().LastError()));
  std::error_code error;
  // Only the file name is passed, because the folder was settled in OpenOutput. A taken name
  // without --overwrite gets its own message, naming the option.
  if (!output.staged->Commit(options.output->filename(), options.overwrite, error))
    throw FileNotDone(error == std::errc::file_exists
                          ? Shown(*options.output) + " exists (--overwrite replaces it)"
                          : ReasonOf(error));
}

// Returns only for Ok; each other status becomes a FileNotDone, so the caller can go straight on
// to Finish.
void Check(PayloadStatus status, Input& input) {
  switch (status) {
    case PayloadStatus::Ok: return;
    case PayloadStatus::Cancelled: throw FileNotDone("stopped");
    case PayloadStatus::Damaged: throw FileNotDone("the file is damaged or was changed");
    case PayloadStatus::ReadFailed:
      // The system's reason is used when the file recorded one; standard input has none to offer
      // here.
      throw FileNotDone(input.file && input.file->LastError() ? ReasonOf(input.file->LastError())
                                                               : "it could not be read to its end");
    case PayloadStatus::WriteFailed: throw FileNotDone("its output could not be written");
  }
}

void Stream(const Options& options, const JobRequest& request, Input& input, Output& output) {
  const aead::StopQuestion stop = [] { return platform::StopRequested(); };
  const PayloadStatus status = options.command == Command::Encrypt
                                   ? EncryptStream(request, input.Source(), input.size, output.Sink(), stop)
                                   : DecryptStream(request, input.Source(), input.size, output.Sink(), stop);
  // A pipe that failed ends like one that ended: its own error is the reason.
  if (input.file == nullptr && input.standard.Failed()) throw FileNotDone("standard input could not be read");
  // Must come before Finish: a damaged or stopped stream then throws while the output file is
  // still unnamed. Bytes already handed to standard output cannot be taken back.
  Check(status, input);
  Finish(output, options);
}

// The reason must come without a full stop, as the format adds it: "quillock-cli: a.age: not
// decrypted, stopped." Returns the exit status so that a handler can pass it straight on.
int NotDone(const std::string& shown, bool encrypt, const std::string& reason) {
  std::fprintf(stderr, "quillock-cli: %s: %s%s.\n", shown.c_str(), encrypt ? "not encrypted, " : "not decrypted, ",
               Printable(reason).c_str());
  return kExitSkipped;
}

}  // namespace

// Expects the single path that CheckStream has ensured; front() on an empty list would be
// undefined.
int RunStream(const Options& options, const JobRequest& request) {
  const fs::path& path = options.paths.front();
  const std::string shown = path == "-" ? std::string("standard input") : Shown(path);
  const bool encrypt = options.command == Command::Encrypt;
  platform::StopRequestScope stopOnRequest;
  try {
    // The input is opened first, so one that cannot be opened leaves no staged output behind.
    Input input = OpenInput(path);
    Output output = OpenOutput(options);
    Stream(options, request, input, output);
    return kExitDone;
  } catch (const FileNotDone& notDone) {
    return NotDone(shown, encrypt, notDone.what());
  } catch (const JobCancelled&) {
    // Stopped during a key derivation: as a stop during the payload, nothing
    // was written.
    return NotDone(shown, encrypt, "stopped");
  } catch (const std::exception& e) {
    // Other errors are not about this one input, so the line names no file and the status is that
    // of a failed run. This handler stands last because the first match wins.
    std::fprintf(stderr, "quillock-cli: %s\n", Printable(e.what()).c_str());
    return kExitFailed;
  }
}

}  // namespace quillock::cli
