#pragma once
// The program password asked for at start-up, when "Ask for program
// password" is on. The typed text is checked on every change; OK is only
// enabled while it matches the stored digest.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillock {

class ProgramPasswordDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ProgramPasswordDialog(QWidget* parent = nullptr);
  ~ProgramPasswordDialog() override;

  QLabel* Label1;
  QLabel* ImgNo;
  QLabel* imgOk;
  QLineEdit* Password;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // True when the text of Password gives the stored digest. A digest that
  // cannot be read matches nothing.
  bool PasswordMatches();

 public slots:
  void PasswordChange();
  void CancelBtnClick();
};

extern ProgramPasswordDialog* frmPasswordDlg;

// The start-up check, run first when the main window is shown. With "Ask for
// program password" on it shows the password dialog; false means the program
// must end (the dialog was not closed with OK, or the text does not match).
bool ProgramPasswordCheck();

}  // namespace quillock
