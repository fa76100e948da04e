// The legacy container reader through the real job API: the input becomes a
// file, which is examined as `info` does and then decrypted with a fixed
// password. The seed corpus holds containers made with that password, so
// the fuzzer reaches the ciphers as well as the header checks.

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "jobs/container.h"
#include "jobs/jobs.h"
#include "scratch_dir.h"

namespace {

constexpr char kPassword[] = "fuzz";

void WriteInput(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  if (!out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillock;
  static CipherBank ciphers;
  const auto container = fuzz::ScratchDir() / "input.enc";
  WriteInput(container, data, size);

  ReadContainerInfo(container);

  JobRequest request;
  request.FileList = {container};
  request.PasswordText = kPassword;
  request.SourceAction = SourceFileAction::Leave;
  JobProgress progress;
  JobReport report;
  DecryptFiles(request, progress, ciphers, report);

  fuzz::EmptyScratchDir();
  return 0;
}
