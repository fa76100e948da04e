#pragma once
// The program password asked for at start-up, when "Ask for program
// password" is on. The typed text is checked on every change; OK is only
// enabled while it matches the stored digest.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillock {

class SettingsDialog;

class ProgramPasswordDialog : public QDialog {
  Q_OBJECT

 public:
  // The settings hold the option and serve the digests.
  explicit ProgramPasswordDialog(SettingsDialog& settings, QWidget* parent = nullptr);

  // The start-up check, run first when the main window is shown. With "Ask
  // for program password" on it shows the dialog; false means the program
  // must end (the dialog was not closed with OK, or the text does not match).
  bool startUpCheck();

  // True when the typed text gives the stored digest. A digest that cannot
  // be read matches nothing.
  bool passwordMatches();

 private:
  // The live check, on every change of the text.
  void checkPassword();

  SettingsDialog& m_settings;
  QLabel* m_refused;
  QLabel* m_accepted;
  QLineEdit* m_password;
  QPushButton* m_okButton;
};

}  // namespace quillock
