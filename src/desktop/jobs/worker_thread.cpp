#include "desktop/jobs/worker_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <memory>

namespace quillock {

std::exception_ptr runOnWorkerThread(const std::function<void()>& work) {
  std::exception_ptr failure;
  std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  QEventLoop loop;
  // Queued behind everything the work posted before it ended, so the
  // window has shown all of it when the call returns.
  QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  thread->start();
  loop.exec();
  // The loop also ends when the application quits; the work may still be
  // waiting on this thread for an answer, so events keep running until it ends.
  while (!thread->wait(QDeadlineTimer(20))) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return failure;
}

}  // namespace quillock
