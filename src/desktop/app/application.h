#pragma once
// The application object of the desktop program: a failure that escapes an
// event handler of a window (one not wired through runReported) reaches the
// error report here instead of ending the program.

#include <QApplication>

namespace quillock {

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quillock
