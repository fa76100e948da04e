#pragma once
// The encryption and decryption jobs: file logic driven by a request,
// reporting through JobProgress. A failure that stops a job runs the
// end-of-job procedure and is then raised again to the caller.

#include <filesystem>

#include "aead/sealed_format.h"
#include "jobs/algorithms.h"
#include "jobs/job.h"

namespace quillock {


void EncryptFiles(const JobRequest& request, JobProgress& progress, CipherBank& ciphers,
                  JobReport& report);
void DecryptFiles(const JobRequest& request, JobProgress& progress, CipherBank& ciphers,
                  JobReport& report);

// The Argon2id cost of a key strength.
aead::KdfParams KdfParamsOf(KeyStrength strength);

// True when another process holds the file open or locked.
bool IsFileInUse(const std::filesystem::path& path);

}  // namespace quillock
