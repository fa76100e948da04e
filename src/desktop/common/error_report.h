#pragma once
// The error report: a failure that escapes a window's handler is shown to
// the person with its own message, and the program goes on. This is the one
// place the desktop program catches what it did not expect.

#include <exception>
#include <functional>
#include <utility>

namespace quillock {

// Shows the message of a failure in the error report box.
void reportError(std::exception_ptr failure);

// Runs a handler and reports what escapes it. Handlers are wired through
// this so that a failure never unwinds through the toolkit's own frames.
template <class Handler>
void runReported(Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    reportError(std::current_exception());
  }
}

// A slot that runs the handler as runReported does, for connect().
inline std::function<void()> reported(std::function<void()> handler) {
  return [handler = std::move(handler)] { runReported(handler); };
}

}  // namespace quillock
