#include "jobs/password_strength.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillock {
namespace {

// The bands of zxcvbn's own score, as powers of ten of the guesses: below
// 10^3 a password falls to any attempt, below 10^6 to guessing online, below
// 10^8 to guessing a stolen file even through a slow key derivation; from
// there it holds against that moderately, and from 10^10 well.
constexpr std::array<double, PasswordStrength::kLevels - 1> kLevelFloors = {3, 6, 8, 10};
constexpr std::array<std::string_view, PasswordStrength::kLevels> kPhrases = {
    "very weak", "weak", "fair", "strong", "very strong"};

}  // namespace

PasswordStrength PasswordStrength::OfGuesses(double guessesLog10) {
  PasswordStrength strength;
  strength.guessesLog10 = guessesLog10;
  while (strength.level < int(kLevelFloors.size()) && guessesLog10 >= kLevelFloors[strength.level])
    ++strength.level;
  strength.phrase = kPhrases[strength.level];
  return strength;
}

std::string PasswordStrength::GuessesText() const {
  // Small counts as they are ("about 40 guesses"), large ones as a power of ten.
  if (guessesLog10 < 3) {
    const long guesses = std::max(1L, std::lround(std::pow(10.0, guessesLog10)));
    return "about " + std::to_string(guesses) + (guesses == 1 ? " guess" : " guesses");
  }
  return "about 10^" + std::to_string(int(std::floor(guessesLog10))) + " guesses";
}

}  // namespace quillock
