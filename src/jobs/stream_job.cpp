/*
 * Encrypts or decrypts one input from front to back, without ever seeking. Encryption picks the
 * age or the authenticated writer from the request. Decryption takes the first bytes to learn the
 * kind, and since they cannot be put back, hands them on beside the rest of the source. The age
 * reader gets both joined again, while the sealed reader takes the header from the first and the
 * payload from the second.
 */
#include "jobs/stream_job.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "jobs/age_container.h"
#include "jobs/algorithms.h"
#include "jobs/container.h"
#include "jobs/job_steps.h"
#include "jobs/sealed_container.h"

namespace quillock {
namespace {

// The stream again from its first byte: the bytes taken to learn its kind,
// then the rest, for a reader that wants the whole file (an age header).
class ReplayedSource final : public ByteSource {
 public:
  // Holds references only: start and rest must outlive it, and nothing else may read from rest
  // meanwhile.
  ReplayedSource(const ContainerStart& start, ByteSource& rest) : start_(start), rest_(rest) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    if (replayed_ == start_.got) return rest_.Read(buffer, count);
    // A read never spans the seam. With 60 bytes in start and reads of 40, the calls give 40, then
    // 20, and only the third reaches rest.
    const std::size_t n = std::min(count, start_.got - replayed_);
    std::memcpy(buffer, start_.bytes.data() + replayed_, n);
    replayed_ += n;
    return n;
  }

 private:
  const ContainerStart& start_;
  ByteSource& rest_;
  std::size_t replayed_ = 0;
};

// The callback answers true to go on, the reverse of stop. It refers to the caller's stop, so it
// must not outlive that call.
ChunkProgress StopAfterChunks(const aead::StopQuestion& stop) {
  return [&stop](std::uint64_t) { return !stop(); };
}

[[noreturn]] void WrongPassword() { throw FileNotDone("the password does not open it"); }

// Here size counts the whole input, the bytes in start included, because the reader sees them
// again; an unknown size is passed as the largest 64-bit value.
PayloadStatus DecryptAgeStream(const JobRequest& request, const ContainerStart& start, ByteSource& rest,
                               std::optional<std::uint64_t> size, ByteSink& out, const aead::StopQuestion& stop) {
  const AgeIdentities identities(request);
  ReplayedSource whole(start, rest);
  const auto reading =
      AgeReading::Open(whole, size.value_or(std::numeric_limits<std::uint64_t>::max()), identities,
                       request.PasswordText, stop);
  if (!reading) WrongPassword();
  return reading->WritePlain(out, StopAfterChunks(stop));
}

PayloadStatus DecryptSealedStream(const JobRequest& request, const ContainerStart& start, ByteSource& rest,
                                  std::optional<std::uint64_t> size, ByteSink& out, const aead::StopQuestion& stop) {
  SealedMasters masters;
  const auto reading = SealedReading::Open(start, request, masters, stop);
  if (!reading) WrongPassword();
  // A whole header was taken (a shorter start is refused as truncated).
  std::optional<std::uint64_t> payloadSize;
  // The header is already consumed, so a 1000-byte input with 100 bytes in start leaves 900. This
  // cannot wrap below zero: ReadContainerStart took no more than size.
  if (size) payloadSize = *size - start.got;
  return reading->WritePlain(rest, payloadSize, out, StopAfterChunks(stop));
}

}  // namespace

PayloadStatus EncryptStream(const JobRequest& request, ByteSource& plain, std::optional<std::uint64_t> size,
                            ByteSink& out, const aead::StopQuestion& stop) {
  // Tested first, so a request for age is honoured whatever its AlgorithmIndex says.
  if (request.Age.Encrypt) return AgeWriter(request, 1).Write(plain, size, out, StopAfterChunks(stop), stop);
  if (request.AlgorithmIndex != kAuthenticatedIndex)
    throw std::invalid_argument("A stream is written as an age file or in the authenticated format, "
                                "not in a legacy format.");
  // The writer lives for this one call, so each stream gets its own salt and pays for its own
  // derivation.
  return SealedWriter(request).Write(plain, size, out, StopAfterChunks(stop), stop);
}

PayloadStatus DecryptStream(const JobRequest& request, ByteSource& sealed, std::optional<std::uint64_t> size,
                            ByteSink& out, const aead::StopQuestion& stop) {
  // The first bytes, taken to learn the stream's kind.
  const ContainerStart start = ReadContainerStart(sealed, size);
  if (IsAgeStart(start.bytes.data(), start.got)) return DecryptAgeStream(request, start, sealed, size, out, stop);
  if (aead::HasAuthenticatedMarker(start.bytes.data(), start.got))
    return DecryptSealedStream(request, start, sealed, size, out, stop);
  // Recognised only to give a more exact reason; both this case and the next are refused with
  // nothing written to out.
  if (IsContainerStart(start.bytes.data(), start.got))
    throw FileNotDone("it is in a legacy format, which is decrypted only as a file in place");
  throw FileNotDone("it is neither an age file nor in the authenticated format");
}

}  // namespace quillock
