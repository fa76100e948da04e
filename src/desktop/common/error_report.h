#pragma once
// The application's error report: a failure that escapes an event handler is
// shown to the user with its own message, and the program goes on.

#include <QApplication>
#include <exception>
#include <utility>

namespace quillock {

class QuillockApplication : public QApplication {
 public:
  QuillockApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Shows the message of a failure in the error report box.
void ReportError(std::exception_ptr failure);

// Runs a handler and reports what escapes it. Command handlers are wired
// through this so a failure never unwinds through the toolkit's own frames.
template <class Handler>
void RunReported(Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    ReportError(std::current_exception());
  }
}

}  // namespace quillock
