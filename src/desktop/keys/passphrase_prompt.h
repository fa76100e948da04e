#pragma once
// Asks for the passphrase of the stored key: once to open it, twice (typed
// the same) to protect it. Modal; the typed text is cleared when it closes.

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillock {

class PassphrasePrompt : public QDialog {
  Q_OBJECT

 public:
  enum class Purpose { Open, Choose };

  explicit PassphrasePrompt(QWidget* parent = nullptr);

  // The passphrase typed, or nullopt when the prompt was cancelled. For
  // Choose, OK is enabled only while both entries hold the same text.
  std::optional<QString> ask(Purpose purpose, const QString& question);

 private:
  void updateOkButton();

  QLabel* m_question;
  QLineEdit* m_passphrase;
  QLabel* m_againLabel;
  QLineEdit* m_again;
  QPushButton* m_okButton;
  Purpose m_purpose = Purpose::Open;
};

}  // namespace quillock
