/*
 * Turns a caught failure into text by rethrowing it and shows that text in a modal box.
 */
#include "desktop/common/error_report.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <system_error>

namespace quillock {

namespace {

QString messageOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::system_error& error) {
    // This catch must come before the one for std::exception, its base class, or the system's
    // locally encoded text would be read as UTF-8.
    return QString::fromLocal8Bit(error.what());
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("An unknown error has occurred.");
  }
}

}  // namespace

void reportError(std::exception_ptr failure) {
  if (!failure) return;
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), messageOf(failure), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setObjectName("errorReport");
  box.exec();
}

}  // namespace quillock
