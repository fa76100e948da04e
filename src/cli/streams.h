#pragma once
// One input read and written as a stream: standard input ("-") or a file,
// to standard output or the file -o names. What streams is an age file
// (c2sp.org/age) or an authenticated container, sealed to its end without
// knowing its size, so that
// `tar c dir | quillock-cli encrypt --recipient age1... - > dir.tar.age` works.

#include "cli/options.h"
#include "jobs/job.h"

namespace quillock::cli {

// Exit status: 0 done; 1 the input was refused or could not be finished
// (a file -o names is then not left behind); 2 nothing could be started.
int RunStream(const Options& options, const JobRequest& request);

}  // namespace quillock::cli
