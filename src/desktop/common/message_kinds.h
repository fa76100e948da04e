#pragma once
// What the message box is asked to show: its picture and its buttons. Kept
// apart from the box itself so that the windows built before it (the
// password dialog, the settings) can ask for one through their hooks.

namespace quillock {

enum MessageKind { mkWarning = 0, mkError = 1, mkInformation = 2, mkConfirm = 3 };

// A set of flags; the box lays out {OK}, {Yes, Cancel} and {OK, Cancel}.
enum MessageButton { mbYes = 1, mbOK = 4, mbCancel = 8 };
inline constexpr int mbOKOnly = mbOK;
inline constexpr int mbYesCancel = mbYes | mbCancel;
inline constexpr int mbOKCancel = mbOK | mbCancel;

// Results: the left button (OK or Yes) or anything else.
inline constexpr int mrLeft = 1;
inline constexpr int mrRight = 2;

}  // namespace quillock
