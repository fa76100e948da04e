/*
 * Seals files into authenticated containers and opens them again, spending as few Argon2id runs as
 * it can. Writing derives one master on the first call and gives each container its own nonce and
 * file keys under it. Reading goes from the first bytes to a checked header, then to a master,
 * remembered or newly derived, and to payload keys once the header MAC matches. Refusals and
 * cancelled derivations leave as exceptions, a password that does not match as an empty optional,
 * and the payload's outcome as a PayloadStatus.
 */
#include "jobs/sealed_container.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "jobs/job_steps.h"
#include "jobs/jobs.h"

namespace quillock {
namespace {

// Argon2id for one file: stop ends the wait at once (nothing has been
// written for the file yet), and a machine that cannot give the derivation
// its memory fails this file alone.
aead::SecretKey DeriveForFile(const std::string& password, const aead::Salt& salt, const aead::KdfParams& params,
                              const aead::StopQuestion& stop) {
  try {
    auto master = aead::DeriveMasterUnlessStopped(password, salt, params, stop);
    if (!master) throw JobCancelled{};
    return *master;
  } catch (const aead::DerivationError& e) {
    throw FileNotDone(e.what());
  }
}

// "its key derivation asks for 4 GiB and 64 passes, more than the limit of
// 2 GiB and 8 passes"
std::string KdfRefusal(const aead::KdfParams& asked, const aead::KdfLimit& limit) {
  return "its key derivation asks for " + aead::CostText(asked.memoryKiB, asked.passes) +
         ", more than the limit of " + aead::CostText(limit.memoryKiB, limit.passes) +
         " (allow more only for a file you trust)";
}

// The file's keys under master, when its header MAC matches under them.
std::optional<aead::FileKeys> KeysIfAuthentic(const aead::SecretKey& master, const ContainerStart& start,
                                              const aead::Header& header) {
  aead::FileKeys keys = aead::DeriveFileKeys(master, header.nonce);
  // The MAC is checked over the bytes as they were read, not over the parsed header written out
  // again.
  if (!aead::HeaderAuthentic(start.bytes, keys.header)) return std::nullopt;
  return keys;
}

}  // namespace

// ---- writing ------------------------------------------------------------------

PayloadStatus SealedWriter::Write(ByteSource& plain, std::optional<std::uint64_t> size, ByteSink& out,
                                  const ChunkProgress& progress, const aead::StopQuestion& stop) {
  // When the derivation throws, master_ stays empty, so the next file draws a fresh salt and tries
  // again.
  if (!master_) {
    shared_.kdf = KdfParamsOf(request_.Strength);
    shared_.salt = aead::RandomSalt();
    master_.emplace(DeriveForFile(request_.PasswordText, shared_.salt, shared_.kdf, stop));
  }
  // A copy, so that the nonce stays this container's own while shared_ keeps the salt and cost
  // that belong to master_.
  aead::Header header = shared_;
  header.nonce = aead::RandomNonce();
  const aead::FileKeys keys = aead::DeriveFileKeys(*master_, header.nonce);
  const aead::HeaderBytes bytes = aead::SealHeader(header, keys.header);
  if (out.Write(bytes.data(), bytes.size()) != bytes.size()) return PayloadStatus::WriteFailed;
  return aead::SealPayload(plain, size, out, keys.payload, header.chunkLog2, progress);
}

// ---- the masters of a decryption job ------------------------------------------

const aead::SecretKey* SealedMasters::Find(const aead::Header& header) {
  // A hit moves to the front, which makes the last entry the least recently used. Splicing relinks
  // the node without copying the key; the pointer returned holds until Keep drops that entry.
  const Key key = KeyOf(header);
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if (it->key != key) continue;
    recent_.splice(recent_.begin(), recent_, it);
    return &recent_.front().master;
  }
  return nullptr;
}

// Looks for no duplicate: Open calls it only after Find came back empty. With four entries held, a
// fifth pushes out the one unused longest.
void SealedMasters::Keep(const aead::Header& header, const aead::SecretKey& master) {
  recent_.push_front({KeyOf(header), master});
  if (recent_.size() > kCapacity) recent_.pop_back();
}

SealedMasters::Key SealedMasters::KeyOf(const aead::Header& header) {
  return {header.salt, header.kdf.memoryKiB, header.kdf.passes, header.kdf.lanes};
}

// ---- reading ------------------------------------------------------------------

ContainerStart ReadContainerStart(ByteSource& source, std::optional<std::uint64_t> limit) {
  ContainerStart start;
  const std::size_t want = std::size_t(std::min<std::uint64_t>(start.bytes.size(), limit.value_or(UINT64_MAX)));
  // A source may hand over fewer bytes than asked, as a pipe does, so reading goes on until want
  // is reached or a read gives nothing.
  for (std::size_t n; start.got < want; start.got += n)
    if ((n = source.Read(start.bytes.data() + start.got, want - start.got)) == 0) break;
  return start;
}

std::optional<SealedReading> SealedReading::Open(const ContainerStart& start, const JobRequest& request,
                                                 SealedMasters& masters, const aead::StopQuestion& stop) {
  aead::HeaderFault fault;
  const auto header = aead::ParseHeader(start.bytes.data(), start.got, fault);
  if (!header) throw FileNotDone(std::string(aead::DescribeHeaderFault(fault)));
  // Must come before any derivation, since the memory and passes are whatever the header claims.
  if (!aead::WithinLimit(header->kdf, request.MaxKdfCost))
    throw FileNotDone(KdfRefusal(header->kdf, request.MaxKdfCost));
  std::optional<aead::FileKeys> keys;
  if (const aead::SecretKey* known = masters.Find(*header)) {
    // No second derivation when this fails: the same password, salt and cost would give the same
    // master. The key leaves the password out, so one SealedMasters must serve a single password.
    keys = KeysIfAuthentic(*known, start, *header);
  } else {
    const aead::SecretKey master = DeriveForFile(request.PasswordText, header->salt, header->kdf, stop);
    keys = KeysIfAuthentic(master, start, *header);
    if (keys) masters.Keep(*header, master);
  }
  if (!keys) return std::nullopt;
  return SealedReading(std::move(*keys), header->chunkLog2);
}

PayloadStatus SealedReading::WritePlain(ByteSource& payload, std::optional<std::uint64_t> payloadSize,
                                        ByteSink& out, const ChunkProgress& progress) const {
  return aead::OpenPayload(payload, payloadSize, out, keys_.payload, chunkLog2_, progress);
}

}  // namespace quillock
