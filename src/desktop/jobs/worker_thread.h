#pragma once
// Runs a job's work on a thread of its own while the window's thread goes on
// handling its events: painting, the Cancel button, the progress the work
// sends over. The call returns once the work has ended, so a command reads
// the outcome right after it, as it did when the work ran on this thread.

#include <exception>
#include <functional>

namespace quillock {

// What the work raised, or null.
std::exception_ptr runOnWorkerThread(const std::function<void()>& work);

}  // namespace quillock
