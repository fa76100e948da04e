#pragma once
// The authenticated format (aead/) as a container kind of the jobs: what an
// encryption job's files share (one Argon2id run, one salt), and for a
// decryption job the header's checks, the limit on the key derivation a
// header may ask for, and the masters that opened earlier headers. Files in
// place and streams both go through here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <tuple>

#include "aead/derivation.h"
#include "aead/sealed_format.h"
#include "base/byte_stream.h"
#include "base/chunk_pool.h"
#include "jobs/job.h"

namespace quillock {

// What one encryption job to the authenticated format shares between its
// files: Argon2id runs once, for the first file; every container then gets
// its own nonce and keys under that master.
class SealedWriter {
 public:
  explicit SealedWriter(const JobRequest& request) : request_(request) {}

  // Writes one container into out: the header, then plain sealed (size
  // bytes, or without a size to its end). The first call derives the
  // master: stop ends that wait at once (JobCancelled, nothing written),
  // and a machine that cannot give it its memory fails this file alone
  // (FileNotDone).
  PayloadStatus Write(ByteSource& plain, std::optional<std::uint64_t> size, ByteSink& out,
                      const ChunkProgress& progress, const aead::StopQuestion& stop);

 private:
  const JobRequest& request_;
  aead::Header shared_;
  std::optional<aead::SecretKey> master_;
};

// Masters that opened a header during one decryption job, by salt and cost:
// a folder of containers written by one job costs one derivation. Only a
// master whose header MAC matched is kept, and only the few most recent, so
// that headers crafted by the thousand (each key sits in locked, guarded
// pages) cannot exhaust the process.
class SealedMasters {
 public:
  static constexpr std::size_t kCapacity = 4;

  // The master of an earlier header with the same salt and cost, or null.
  const aead::SecretKey* Find(const aead::Header& header);
  void Keep(const aead::Header& header, const aead::SecretKey& master);

 private:
  using Key = std::tuple<aead::Salt, std::uint32_t, std::uint32_t, std::uint8_t>;
  struct Entry {
    Key key;
    aead::SecretKey master;
  };
  static Key KeyOf(const aead::Header& header);
  std::list<Entry> recent_;  // the most recently used first
};

// The first bytes of a container, as many as the authenticated header has
// (fewer when the file is shorter; the rest stay zero).
struct ContainerStart {
  aead::HeaderBytes bytes{};
  std::size_t got = 0;
};
// Reads a container's first bytes from source, no more than limit when set
// (a file's size when the job looked at it).
ContainerStart ReadContainerStart(ByteSource& source, std::optional<std::uint64_t> limit = std::nullopt);

// One authenticated container being decrypted: its header checked and
// opened before any output is made for it, so that a file refused leaves
// nothing behind.
class SealedReading {
 public:
  // Opens the header in start with the request's password. Nullopt when the
  // password does not open it (a wrong password or a changed header: the
  // two look the same). Raises FileNotDone for a header its password-free
  // checks refuse, or whose key derivation asks for more than the request's
  // limit (before any work is done for it), and JobCancelled when stop ends
  // the derivation.
  static std::optional<SealedReading> Open(const ContainerStart& start, const JobRequest& request,
                                           SealedMasters& masters, const aead::StopQuestion& stop);

  // Writes the plaintext of the payload that follows the header in payload:
  // payloadSize bytes (the container's size less the header), or without a
  // size to the source's end. Only verified chunks reach out.
  PayloadStatus WritePlain(ByteSource& payload, std::optional<std::uint64_t> payloadSize, ByteSink& out,
                           const ChunkProgress& progress) const;

 private:
  SealedReading(aead::FileKeys keys, unsigned chunkLog2) : keys_(std::move(keys)), chunkLog2_(chunkLog2) {}
  aead::FileKeys keys_;
  unsigned chunkLog2_;
};

}  // namespace quillock
