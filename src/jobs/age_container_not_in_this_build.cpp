// A build without the age layer: age files are still recognised, so that
// they are shown as containers and never encrypted again, and each is
// named as a file this build cannot open.
#include <stdexcept>
#include <string_view>

#include "jobs/age_container.h"
#include "jobs/job_steps.h"

namespace quillock {
namespace {
constexpr const char* kNotInThisBuild = "age files are not in this build";
}  // namespace

bool AgeInThisBuild() { return false; }

// The version line, or the armor's begin line after whitespace, as the age
// layer tells them.
bool IsAgeStart(const std::uint8_t* bytes, std::size_t size) {
  std::string_view start(reinterpret_cast<const char*>(bytes), size);
  if (start.starts_with("age-encryption.org/")) return true;
  const auto text = start.find_first_not_of(" \t\r\n");
  return text != std::string_view::npos && start.substr(text).starts_with("-----BEGIN AGE ENCRYPTED FILE-----");
}

struct AgeWriter::Parts {};
AgeWriter::AgeWriter(const JobRequest&, std::size_t) { throw std::runtime_error(std::string(kNotInThisBuild) + "."); }
AgeWriter::~AgeWriter() = default;
PayloadStatus AgeWriter::Write(ByteSource&, std::optional<std::uint64_t>, ByteSink&, const ChunkProgress&,
                               const aead::StopQuestion&) {
  return PayloadStatus::WriteFailed;
}

struct AgeIdentities::Parts {};
AgeIdentities::AgeIdentities(const JobRequest&) {}
AgeIdentities::~AgeIdentities() = default;

struct AgeReading::Parts {};
AgeReading::AgeReading(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
AgeReading::~AgeReading() = default;
std::unique_ptr<AgeReading> AgeReading::Open(ByteSource&, std::uint64_t, const AgeIdentities&, const std::string&,
                                             const aead::StopQuestion&) {
  throw FileNotDone(kNotInThisBuild);
}
PayloadStatus AgeReading::WritePlain(ByteSink&, const ChunkProgress&) { return PayloadStatus::Damaged; }

}  // namespace quillock
