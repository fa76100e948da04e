/*
 * Passes each event through runReported, so an escaping failure is reported and notify then
 * answers false for it.
 */
#include "desktop/app/application.h"

#include "desktop/common/error_report.h"

namespace quillock {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  runReported([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace quillock
