#pragma once
// The controls of a window as a test finds them: by their object names, as
// the windows keep them private.

#include <QObject>
#include <QtGlobal>

namespace test_support {

// The window's part of that name; a missing one ends the test program, as
// every test after it would fail for the same reason.
template <class Part>
Part* PartOf(const QObject* window, const char* name) {
  auto* part = window->findChild<Part*>(QLatin1String(name));
  if (!part) qFatal("%s has no part named %s", qPrintable(window->objectName()), name);
  return part;
}

}  // namespace test_support
