#include "desktop/common/error_report.h"

#include <QMessageBox>
#include <QWidget>
#include <system_error>

namespace quillock {

namespace {

QString MessageOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::system_error& error) {
    return QString::fromLocal8Bit(error.what());
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("An unknown error has occurred.");
  }
}

}  // namespace

QuillockApplication::QuillockApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QuillockApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportError(std::current_exception());
    return false;
  }
}

void ReportError(std::exception_ptr failure) {
  if (!failure) return;
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), MessageOf(failure),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.setObjectName("errorReport");
  box.exec();
}

}  // namespace quillock
