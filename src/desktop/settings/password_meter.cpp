/*
 * Sets up the bar and the phrase once, then refreshes both together from one call per password
 * text. Whether the build can estimate is settled in the constructor, which otherwise hides the
 * bar and writes a fixed notice; later calls then return early, so the notice stays.
 */
#include "desktop/settings/password_meter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <string>

#include "base/secure_wipe.h"
#include "jobs/password_strength.h"

namespace quillock {

namespace {

// The size is passed along because a string_view need not end in a zero byte.
QString textOf(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

PasswordMeter::PasswordMeter(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("strengthMeter"));
  m_bar = new QProgressBar;
  m_bar->setObjectName(QStringLiteral("pgStrength"));
  m_bar->setRange(0, PasswordStrength::kLevels);
  m_bar->setValue(0);
  m_bar->setTextVisible(false);
  m_bar->setAccessibleName(QStringLiteral("Password strength"));
  m_bar->setAccessibleDescription(QStringLiteral("How hard the password is to guess, in five steps"));
  m_phrase = new QLabel;
  m_phrase->setObjectName(QStringLiteral("labStrength"));
  m_phrase->setTextFormat(Qt::PlainText);
  m_phrase->setAccessibleDescription(QStringLiteral("How hard the password is to guess"));

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(m_bar, 1);
  row->addWidget(m_phrase, 2);

  if (!PasswordMeterInThisBuild()) {
    m_bar->hide();
    m_phrase->setText(QStringLiteral("No strength meter in this build (made without zxcvbn)"));
  }
}

// Weak is said in words as well as by the bar: fewer guesses than an
// attacker holding the file can afford, even through the key derivation.
void PasswordMeter::showStrengthOf(const QString& password) {
  if (!PasswordMeterInThisBuild()) return;
  if (password.isEmpty()) {
    m_bar->setValue(0);
    m_phrase->clear();
    return;
  }
  std::string utf8 = password.toStdString();
  const PasswordStrength strength = EstimatePasswordStrength(utf8);
  // The UTF-8 copy holds the password in clear, so it is overwritten before the string gives its
  // memory back.
  SecureFill(utf8.data(), utf8.size(), 0);
  // Level 0 still fills one step, which tells the weakest password from an empty field, where the
  // bar stands at 0.
  m_bar->setValue(strength.level + 1);
  QString text = QStringLiteral("%1, %2").arg(textOf(strength.phrase), textOf(strength.GuessesText()));
  if (strength.Weak()) text += QStringLiteral(": easy to guess");
  m_phrase->setText(text);
}

}  // namespace quillock
