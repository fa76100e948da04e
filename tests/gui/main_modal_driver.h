#pragma once
// Answers modal windows in tests through the real widgets: a timer waits for
// the next modal window (other than one already open) and hands it over.

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace test_support {

inline int& UnansweredModals() {
  static int count = 0;
  return count;
}

constexpr const char* kWaitingAnswer = "an answer waiting for a modal window";

// Runs answer on the next modal window that is not `except` and that
// `wanted` accepts. When none appears within the time limit the count of
// unanswered modals grows, so the test can fail instead of hanging.
inline void WhenModalMatching(std::function<bool(QWidget*)> wanted, std::function<void(QWidget*)> answer,
                              QWidget* except = nullptr, int timeoutMs = 20000) {
  auto* timer = new QTimer(qApp);
  timer->setObjectName(kWaitingAnswer);
  auto waited = std::make_shared<int>(0);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer,
                   [timer, waited, wanted, answer, except, timeoutMs] {
                     QWidget* modal = QApplication::activeModalWidget();
                     if (modal && modal != except && modal->isVisible() && wanted(modal)) {
                       timer->setObjectName(QString());
                       timer->stop();
                       timer->deleteLater();
                       answer(modal);
                       return;
                     }
                     *waited += 5;
                     if (*waited >= timeoutMs) {
                       timer->setObjectName(QString());
                       timer->stop();
                       timer->deleteLater();
                       ++UnansweredModals();
                     }
                   });
  timer->start();
}

// The same for any modal window.
inline void WhenModal(std::function<void(QWidget*)> answer, QWidget* except = nullptr,
                      int timeoutMs = 20000) {
  WhenModalMatching([](QWidget*) { return true; }, std::move(answer), except, timeoutMs);
}

// An answer still waiting when its test ends would run during the next test,
// writing into variables of the ended one: each test drops what it left and
// fails for it (call from cleanup()).
inline int DropWaitingAnswers() {
  const QList<QTimer*> waiting = qApp->findChildren<QTimer*>(kWaitingAnswer, Qt::FindDirectChildrenOnly);
  for (QTimer* timer : waiting) delete timer;
  return int(waiting.size());
}

// Clicks the named button of the next modal window and remembers its text.
inline void ClickInNextModal(const char* buttonName, QString* seenText = nullptr,
                             QWidget* except = nullptr) {
  WhenModal(
      [buttonName, seenText](QWidget* modal) {
        if (seenText) {
          if (auto* label = modal->findChild<QWidget*>("labMsg"))
            *seenText = label->property("text").toString();
          else
            *seenText = modal->property("text").toString();
        }
        if (auto* button = modal->findChild<QPushButton*>(buttonName))
          button->click();
        else
          modal->close();
      },
      except);
}

}  // namespace test_support
