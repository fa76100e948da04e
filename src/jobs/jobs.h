#pragma once
// The encryption and decryption jobs: file logic driven by a request,
// reporting through JobProgress. A failure that stops a job runs the
// end-of-job procedure and is then raised again to the caller.

#include <filesystem>

#include "jobs/algorithms.h"
#include "jobs/job.h"

namespace quillock {

class WipeDisplay;

void EncryptFiles(const JobRequest& request, JobProgress& progress, CipherBank& ciphers,
                  JobReport& report);
void DecryptFiles(const JobRequest& request, JobProgress& progress, CipherBank& ciphers,
                  JobReport& report);

// True when another process holds the file; clears read-only and hidden first.
bool IsFileInUse(const std::filesystem::path& path);

// The source file action on one path; Shred wipes through the job's display.
void RemoveSource(const std::filesystem::path& path, SourceFileAction action, JobProgress& progress);

}  // namespace quillock
