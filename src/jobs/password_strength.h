#pragma once
// How hard a password is to guess, for both front ends: the window's meter
// under the password and the CLI's warning. The estimate is zxcvbn's, which
// looks for what people actually use (words, names, dates, keyboard runs,
// repeats, letters swapped for digits) rather than counting characters.

#include <string>
#include <string_view>

namespace quillock {

struct PasswordStrength {
  double guessesLog10 = 0;  // the estimated guesses to find it, as a power of ten
  int level = 0;            // 0 to 4, for a bar of five steps
  std::string_view phrase;  // "very weak", "weak", "fair", "strong", "very strong"
  // Below "strong": fewer than 10^8 guesses, which an attacker holding the
  // file can afford even through a slow key derivation. Worth a warning,
  // never a refusal: the choice stays the user's.
  bool Weak() const { return level < kStrongLevel; }
  // "about 40 guesses", "about 10^7 guesses"
  std::string GuessesText() const;
  // The level and phrase of an estimate of 10^guessesLog10 guesses.
  static PasswordStrength OfGuesses(double guessesLog10);

  static constexpr int kLevels = 5;
  static constexpr int kStrongLevel = 3;
};

// False in a build made without zxcvbn (a Windows build where its source
// could not be had): there is then no estimate to show, and no warning.
bool PasswordMeterInThisBuild();

// Raises std::logic_error in a build without the meter.
PasswordStrength EstimatePasswordStrength(std::string_view password);

}  // namespace quillock
