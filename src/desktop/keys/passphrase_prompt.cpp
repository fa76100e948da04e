/*
 * Builds one modal dialog that can be asked again and again. The constructor lays out two masked
 * fields; ask() sets the purpose, hides the second field when it is not needed, runs the dialog
 * and returns the text. Every edit of either field leads to updateOkButton(), which reads
 * m_purpose to decide whether OK can be pressed.
 */
#include "desktop/keys/passphrase_prompt.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillock {

PassphrasePrompt::PassphrasePrompt(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmPassphrase"));
  setWindowTitle(QStringLiteral("Passphrase"));

  m_question = new QLabel;
  m_question->setObjectName(QStringLiteral("labPassphraseQuestion"));
  m_question->setWordWrap(true);
  m_passphrase = new QLineEdit;
  m_passphrase->setObjectName(QStringLiteral("edPassphrase"));
  m_passphrase->setEchoMode(QLineEdit::Password);
  m_passphrase->setAccessibleName(QStringLiteral("Passphrase"));
  m_again = new QLineEdit;
  m_again->setObjectName(QStringLiteral("edPassphraseAgain"));
  m_again->setEchoMode(QLineEdit::Password);
  m_again->setAccessibleName(QStringLiteral("Passphrase again"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  m_okButton = buttons->button(QDialogButtonBox::Ok);
  m_okButton->setObjectName(QStringLiteral("btnPassphraseOk"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnPassphraseCancel"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Passphrase:"), m_passphrase);
  form->addRow(QStringLiteral("&Again:"), m_again);
  // The form layout made this label itself from the row's text, so it is fetched back here for
  // ask() to hide together with its field.
  m_againLabel = qobject_cast<QLabel*>(form->labelForField(m_again));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_question);
  layout->addLayout(form);
  layout->addWidget(buttons);
  setMinimumWidth(fontMetrics().averageCharWidth() * 50);

  connect(m_passphrase, &QLineEdit::textChanged, this, &PassphrasePrompt::updateOkButton);
  connect(m_again, &QLineEdit::textChanged, this, &PassphrasePrompt::updateOkButton);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::optional<QString> PassphrasePrompt::ask(Purpose purpose, const QString& question) {
  // Set before the fields are cleared, because clearing can call updateOkButton(), which reads it.
  m_purpose = purpose;
  m_question->setText(question);
  m_again->setVisible(purpose == Purpose::Choose);
  m_againLabel->setVisible(purpose == Purpose::Choose);
  m_passphrase->clear();
  m_again->clear();
  // clear() sends no textChanged when a field is already empty, so OK is set here by hand.
  updateOkButton();
  m_passphrase->setFocus();
  adjustSize();
  const bool accepted = exec() == QDialog::Accepted;
  std::optional<QString> typed;
  // Copied out before the fields are emptied below.
  if (accepted) typed = m_passphrase->text();
  m_passphrase->clear();
  m_again->clear();
  return typed;
}

void PassphrasePrompt::updateOkButton() {
  const bool typed = !m_passphrase->text().isEmpty();
  // Two empty entries match, yet OK stays off. For Choose, "abc" and "ab" keep it off too; for
  // Open, "abc" alone is enough.
  m_okButton->setEnabled(typed && (m_purpose == Purpose::Open || m_again->text() == m_passphrase->text()));
}

}  // namespace quillock
