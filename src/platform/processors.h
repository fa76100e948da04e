#pragma once
// The processors this process may run on, and the threads the payloads use.

#include <cstddef>

namespace quillock::platform {

// The processors this process may run on: its affinity (taskset, a
// container's CPU set), which can leave it fewer than the machine has; 0
// when the system cannot tell.
std::size_t UsableProcessors();

// Has the chunk pool (base/chunk_pool.h) count UsableProcessors instead of
// every processor of the machine, so that a payload starts no more threads
// than can run at once. Each program calls it as it starts.
void FitPayloadThreadsToUsableProcessors();

}  // namespace quillock::platform
