#pragma once
// age files (c2sp.org/age) as one more container kind of the jobs: how one
// is recognised and named, written for an encryption job and opened for a
// decryption job. The age layer stays behind this unit, so that a build
// without it (no libsodium and OpenSSL) still recognises age files and
// names them as files it cannot open.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "aead/derivation.h"
#include "base/byte_stream.h"
#include "base/chunk_pool.h"
#include "jobs/job.h"

namespace quillock {

// False in a build made without the age layer.
bool AgeInThisBuild();

// The first bytes (64 are plenty) are an age file's: its version line, or
// the begin line of its ASCII armor after any whitespace.
bool IsAgeStart(const std::uint8_t* bytes, std::size_t size);

// Encrypting X to age writes "X.age".
std::filesystem::path AgeEncryptedOutputPath(const std::filesystem::path& source);
// Decrypting "X.age" writes X (a final ".age", exactly and case-sensitive,
// after at least one other character). An age file recognised by its first
// line under any other name follows the rule of the other containers:
// "X.enc" gives "X.dec", any other name gets ".dec" appended.
std::filesystem::path AgeDecryptedOutputPath(const std::filesystem::path& file);

// What one encryption job to age shares between its files: the recipients
// read once (or the passphrase), armor or not. Every file still gets its
// own fresh file key, and to a passphrase its own fresh salt, as the format
// requires. To a passphrase, the next files' keys and stanzas are made
// ahead on spare cores while the job writes the file in hand, from the
// first file written on, and never more of them than the job has files.
class AgeWriter {
 public:
  // files: the most files the job will write (a stream: one). Raises
  // std::invalid_argument for a recipient this build cannot write to, and
  // std::runtime_error in a build without the age layer.
  AgeWriter(const JobRequest& request, std::size_t files);
  // Stanzas still in the making are left to finish unseen.
  ~AgeWriter();
  AgeWriter(const AgeWriter&) = delete;
  AgeWriter& operator=(const AgeWriter&) = delete;

  // Seals exactly size bytes of plain into out as one age file; without a
  // size, plain to its end (a pipe). While the file's scrypt is waited for,
  // stop is asked every few milliseconds: a stop raises JobCancelled at
  // once, before anything is written. Raises FileNotDone when scrypt
  // cannot get its memory, even run alone.
  PayloadStatus Write(ByteSource& plain, std::optional<std::uint64_t> size, ByteSink& out,
                      const ChunkProgress& progress, const aead::StopQuestion& stop);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The identities one decryption job opens age files with, read once.
class AgeIdentities {
 public:
  // Raises std::invalid_argument for an identity this build does not read
  // (the reason never repeats its text).
  explicit AgeIdentities(const JobRequest& request);
  ~AgeIdentities();
  AgeIdentities(const AgeIdentities&) = delete;
  AgeIdentities& operator=(const AgeIdentities&) = delete;

 private:
  friend class AgeReading;
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// One age file being decrypted: its header read and checked, and its file
// key unwrapped, before any output is made for it.
class AgeReading {
 public:
  // Reads the header from source, of which at most size bytes are taken
  // (bytes appended during the job are no part of the file; a stream
  // passes the largest size). Returns null
  // when passphrase does not open a passphrase file (a wrong password).
  // Raises FileNotDone with the reason for a damaged or foreign header, a
  // file for keys none of the identities opens, a passphrase file without
  // a passphrase, a work factor above the limit, a changed header, or an
  // scrypt that cannot get its memory. While scrypt runs, stop is asked
  // every few milliseconds: a stop raises JobCancelled at once.
  static std::unique_ptr<AgeReading> Open(ByteSource& source, std::uint64_t size, const AgeIdentities& identities,
                                          const std::string& passphrase, const aead::StopQuestion& stop);
  ~AgeReading();
  AgeReading(const AgeReading&) = delete;
  AgeReading& operator=(const AgeReading&) = delete;

  // Writes the payload's plaintext into out; only verified chunks reach it.
  PayloadStatus WritePlain(ByteSink& out, const ChunkProgress& progress);

 private:
  struct Parts;
  explicit AgeReading(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace quillock
