#pragma once
// A strength meter under a password field: a bar of five steps and a short
// phrase from the engine's estimate, with a warning for a weak password.
// A warning only: the choice of password stays the user's. In a build made
// without the estimate the bar is hidden and the phrase says why.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace quillock {

class PasswordMeter : public QWidget {
  Q_OBJECT

 public:
  explicit PasswordMeter(QWidget* parent = nullptr);

  // Shows the estimate for password; an empty one shows nothing yet.
  void showStrengthOf(const QString& password);

 private:
  QProgressBar* m_bar;
  QLabel* m_phrase;
};

}  // namespace quillock
