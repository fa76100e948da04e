#pragma once
// One input encrypted or decrypted as a single stream, from a pipe or a
// file to a pipe or a file of the caller's (quillock-cli's "-" and -o),
// never in place. What streams are the two kinds whose payload says where
// it ends, so that neither side needs a size: age files (c2sp.org/age) and
// the authenticated format. The legacy formats, kept for the files that
// exist, are read and written in place only.
//
// The same units as the jobs do the work (jobs/age_container.h,
// jobs/sealed_container.h): the same headers, checks and limits.

#include <cstdint>
#include <optional>

#include "aead/derivation.h"
#include "base/byte_stream.h"
#include "base/chunk_pool.h"
#include "jobs/job.h"

namespace quillock {

// Encrypts plain into out as the request asks: an age file when
// request.Age.Encrypt, else an authenticated container (a legacy index is
// std::invalid_argument). size: the bytes plain holds, when known (a file;
// fewer is ReadFailed), else it is read to its end. stop is asked during a
// key derivation (JobCancelled) and after every chunk (Cancelled). Raises
// FileNotDone when the key derivation cannot run on this machine.
PayloadStatus EncryptStream(const JobRequest& request, ByteSource& plain, std::optional<std::uint64_t> size,
                            ByteSink& out, const aead::StopQuestion& stop);

// Decrypts sealed into out, whichever kind its first bytes show: an age
// file (binary or armored; the request's identities, or its password for a
// passphrase file) or an authenticated container (its password, within its
// limit on the key derivation). Raises FileNotDone with the reason before
// anything is written when the input is refused: not a kind that streams,
// a header refused, keys that do not open it, a wrong password.
PayloadStatus DecryptStream(const JobRequest& request, ByteSource& sealed, std::optional<std::uint64_t> size,
                            ByteSink& out, const aead::StopQuestion& stop);

}  // namespace quillock
