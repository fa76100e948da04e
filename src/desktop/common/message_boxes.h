#pragma once
// What the program's message box is asked to show and what it answers. The
// windows reach the one box through MessageBoxes, so a window needs only
// this to ask something, and a test can stand in front of the box.

#include <QString>

namespace quillock {

// The caption and the picture of the box.
enum class MessageKind { Warning = 0, Error = 1, Information = 2, Confirm = 3 };

// The button sets the box lays out, valued as their flags add up
// (Yes 1, OK 4, Cancel 8).
enum class MessageButtons { OK = 4, YesCancel = 9, OKCancel = 12 };

// The button that closed the box: the left one (OK or Yes), or the right
// one (Cancel, Esc while Cancel is shown, the title-bar button).
enum class MessageAnswer { Left = 1, Right = 2 };

class MessageBoxes {
 public:
  // Shows the text modally and returns the answer.
  virtual MessageAnswer showMessage(const QString& text, MessageKind kind, MessageButtons buttons) = 0;

 protected:
  ~MessageBoxes() = default;
};

}  // namespace quillock
