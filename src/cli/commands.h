#pragma once
// The commands of quillock-cli; each returns the process exit status.

#include "cli/options.h"

namespace quillock::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitSkipped = 1;
inline constexpr int kExitFailed = 2;

int RunJobCommand(const Options& options);  // encrypt and decrypt
int RunShred(const Options& options);
int RunClean(const Options& options);  // staging files interrupted jobs left
int RunInfo(const Options& options);
int RunAlgorithms();
int RunSelfTest();

}  // namespace quillock::cli
